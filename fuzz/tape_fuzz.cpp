// Arbitrary bytes as a tape, patched in tape mode by one of a few small
// valid patches that the first byte chooses.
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
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::tap;
    std::string hex = patches[data[0] % (sizeof patches / sizeof patches[0])];
    std::string tape(reinterpret_cast<const char*>(data) + 1, size - 1);

    oracle::outcome core = fuzz::run_core(settings, tape, hex);
    oracle::outcome model = oracle::patch_tape(tape, hex, settings.base_address);
    fuzz::expect_same(core, model);
    return 0;
}
