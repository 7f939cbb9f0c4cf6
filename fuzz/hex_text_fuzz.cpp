// Arbitrary hex text over a small image. The first bytes choose the run:
// base address (two bytes), tape mode (one bit), the image's length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    mendle::run_settings settings;
    settings.base_address = static_cast<uint16_t>(data[0] | data[1] << 8);
    settings.kind = data[2] & 1 ? mendle::image_kind::tap : mendle::image_kind::plain;
    size_t image_length = data[3];
    if (size < 4 + image_length)
        return 0;
    std::string image(reinterpret_cast<const char*>(data) + 4, image_length);
    std::string hex(reinterpret_cast<const char*>(data) + 4 + image_length, size - 4 - image_length);

    // the .TZX model takes only valid patches; the tzx target covers it
    if (settings.kind == mendle::image_kind::tap && oracle::starts_as_tzx(image))
        return 0;
    oracle::outcome core = fuzz::run_core(settings, image, hex, fuzz::chunk_for(data, size));
    oracle::outcome model = settings.kind == mendle::image_kind::tap
                                ? oracle::patch_tape(image, hex, settings.base_address)
                                : oracle::patch_flat(image, hex, settings.base_address);
    fuzz::expect_same(core, model);
    return 0;
}
