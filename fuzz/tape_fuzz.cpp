// Arbitrary bytes as a tape, patched in tape mode by one of a few small
// valid patches that the first byte chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::tap;
    std::string hex = fuzz::choose_tape_patch(data[0]).hex;
    std::string tape(reinterpret_cast<const char*>(data) + 1, size - 1);

    oracle::outcome core = fuzz::run_core(settings, tape, hex, fuzz::chunk_for(data, size));
    oracle::outcome model = oracle::patch_tape(tape, hex, settings.base_address);
    fuzz::expect_same(core, model);
    return 0;
}
