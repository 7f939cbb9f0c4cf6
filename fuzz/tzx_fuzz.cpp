// Arbitrary bytes after a .TZX signature, patched with -tzx (and -find
// when the first byte's top bit is set) by one of a few small valid
// patches that the first byte chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run_core.h"

static const char* const patches[] = {
    ":00000001FF\n",
    ":0180000055AA\n:00000001FF\n",
    ":048001000102030471\n:00000001FF\n",
    ":0180000055AA\n:02801000AABB09\n:00000001FF\n",
    ":10800000000102030405060708090A0B0C0D0E0FF8\n:00000001FF\n",
    ":0280FE00CAFEB8\n:00000001FF\n",
    ":0180000055AA\n",  // no end record
    ":0160000055CA\n:00000001FF\n",
};
static const uint16_t first_addresses[] = {0, 0x8000, 0x8001, 0x8000, 0x8000, 0x80FE, 0x8000, 0x6000};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::tzx;
    size_t choice = (data[0] & 0x7F) % (sizeof patches / sizeof patches[0]);
    settings.find_code_block = (data[0] & 0x80) != 0;
    std::string hex = patches[choice];
    // mostly a right signature, so that the fuzzer spends its time on blocks
    std::string tape = std::string("ZXTape!\x1A\x01\x14") + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (size > 1 && data[1] == 'N')
        tape = std::string(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::optional<uint16_t> find;
    if (settings.find_code_block && choice != 0)
        find = first_addresses[choice];
    oracle::outcome core = fuzz::run_core(settings, tape, hex);
    oracle::outcome model = oracle::patch_tzx(tape, hex, settings.base_address, find);
    fuzz::expect_same(core, model);
    return 0;
}
