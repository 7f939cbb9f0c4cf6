// Two hex files over a small raw image: the hex target's input, its text
// cut after the first end record into two files. Whatever the files hold
// the run must not crash; when the merged run succeeds, each file applied
// on its own, one after the other, gives the same image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hex/merged_patch.h"
#include "run_core.h"

static oracle::outcome run_merged(const mendle::run_settings& settings, const std::string& image,
                                  const std::vector<mendle::hex_file>& files, size_t chunk)
{
    return fuzz::captured_run([&](mendle::output_stream& output) {
        mendle::input_stream input;
        fuzz::attach(input, image, chunk);
        return mendle::run_merged_patch(settings, input, files, output);
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    mendle::run_settings settings;
    settings.base_address = static_cast<uint16_t>(data[0] | data[1] << 8);
    size_t image_length = data[3];
    if (size < 4 + image_length)
        return 0;
    std::string image(reinterpret_cast<const char*>(data) + 4, image_length);
    std::string hex(reinterpret_cast<const char*>(data) + 4 + image_length, size - 4 - image_length);
    size_t cut = hex.find(":00000001FF");
    cut = cut == std::string::npos ? hex.size() : cut + 11;
    std::vector<mendle::hex_file> files = {{"a.hex", hex.substr(0, cut)}, {"b.hex", hex.substr(cut)}};
    if (files[1].text.find(':') == std::string::npos)
        files[1].text += ":00000001FF\n";

    oracle::outcome merged = run_merged(settings, image, files, 0);
    fuzz::expect_same(run_merged(settings, image, files, fuzz::chunk_for(data, size)), merged);
    if (merged.status != 0)
        return 0;
    oracle::outcome first = oracle::patch_flat(image, files[0].text, settings.base_address);
    oracle::outcome both = oracle::patch_flat(first.output, files[1].text, settings.base_address);
    if (first.status != 0 || both.status != 0 || both.output != merged.output) {
        fuzz::show("merged output", merged.output);
        fuzz::show("one after the other", both.output);
        std::abort();
    }
    return 0;
}
