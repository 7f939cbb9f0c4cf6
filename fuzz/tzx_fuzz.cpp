// Arbitrary bytes after a .TZX signature, patched with -tzx (and -find
// when the first byte's top bit is set) by one of a few small valid
// patches that the first byte chooses. With -find, a patch of one record
// (the model puts it in the first block that holds it); a fault in the
// hex text then stops the run before any tape byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::tzx;
    settings.find_code_block = (data[0] & 0x80) != 0;
    const fuzz::tape_patch& patch = fuzz::choose_tape_patch(data[0] & 0x7F, settings.find_code_block);
    std::string hex = patch.hex;
    // mostly a right signature, so that the fuzzer spends its time on blocks
    std::string tape = std::string("ZXTape!\x1A\x01\x14") + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (size > 1 && data[1] == 'N')
        tape = std::string(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::optional<uint16_t> find;
    if (settings.find_code_block && patch.has_records)
        find = patch.first_address;
    oracle::outcome core = fuzz::run_core(settings, tape, hex, fuzz::chunk_for(data, size));
    oracle::outcome model = oracle::patch_tzx(tape, hex, settings.base_address, find);
    if (settings.find_code_block) {  // the hex text is read whole first: its faults come before the tape
        oracle::records alone = oracle::read_records(hex, 0);
        if (alone.status != 0)
            model = {alone.status, "", alone.message};
    }
    fuzz::expect_same(core, model);
    return 0;
}
