// Arbitrary bytes (mostly a small valid disk, mutated) as a .TRD, .SCL or
// .DSK image, patched by a small patch, with or without -file:. The
// readers stay in their bounds and never crash; a stopped run writes
// nothing; an end record alone changes nothing; a patch that applies
// changes the image only where records go (and an .SCL's sum); and the
// patch that mendle-diff makes from the original to mendle's output
// applies back to give that output.
//
// The first byte picks the kind and -file:, the second the patch, the
// third the base address; the image follows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "diff/image_diff.h"
#include "run_core.h"

namespace {

const mendle::image_kind kinds[] = {mendle::image_kind::trd, mendle::image_kind::scl, mendle::image_kind::dsk};

// Names the seeds hold, and one none does.
const char* const file_names[] = {nullptr, "game", "boot.B", "CODE.BIN", "DATA.DAT", "GAME.COM", "BIG.COM", "x"};

// Each patch's data bytes: no more bytes than that change (and an .SCL's sum).
const size_t patch_bytes[] = {0, 1, 1, 2, 2, 2, 16, 1, 1};
const char* const patches[] = {
    ":00000001FF\n",
    ":01800000552A\n:00000001FF\n",
    ":01600000AAF5\n:00000001FF\n",
    ":020100001122CA\n:00000001FF\n",
    ":018005005525\n:01900000AAC5\n:00000001FF\n",
    ":01F00000AA65\n:01001000559A\n:00000001FF\n",
    ":10800000000102030405060708090A0B0C0D0E0FF8\n:00000001FF\n",
    ":01800000552B\n:00000001FF\n",  // a checksum error
    ":01410000556",                   // cut short
};

std::string diff_of(const mendle::image_settings& settings, const std::string& original, const std::string& modified,
                    unsigned record_length, int& status)
{
    mendle::input_stream original_in, modified_in;
    mendle::string_sink patch;
    mendle::output_stream hex;
    fuzz::attach(original_in, original, 0);
    fuzz::attach(modified_in, modified, 0);
    mendle::attach_output(hex, patch);
    status = mendle::status_code(mendle::make_patch(settings, record_length, original_in, modified_in, hex));
    mendle::flush_output(hex);
    return patch.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    mendle::run_settings settings;
    settings.kind = kinds[data[0] % 3];
    settings.file_name = file_names[data[0] / 3 % 8];
    settings.base_address = static_cast<uint16_t>(data[2] << 8);
    const size_t choice = data[1] % (sizeof patches / sizeof patches[0]);
    const char* hex = patches[choice];
    const std::string image(reinterpret_cast<const char*>(data) + 3, size - 3);

    oracle::outcome core = fuzz::run_core(settings, image, hex, fuzz::chunk_for(data, size));
    if (core.status != 0) {
        if (!core.output.empty())
            std::abort();  // nothing is written after a stop
        return 0;
    }
    if (core.output.size() != image.size())
        std::abort();  // records land in the image, never past it
    size_t changed = 0;
    for (size_t at = 0; at < image.size(); ++at)
        changed += core.output[at] != image[at];
    if (changed > patch_bytes[choice] + (settings.kind == mendle::image_kind::scl && changed > 0 ? 4 : 0))
        std::abort();  // bytes changed where no record goes
    if (choice == 0)
        return 0;
    // mendle's output read again as the kind: if it still reads (a record
    // may have gone into a catalogue), mendle-diff gives the patch back
    oracle::outcome again = fuzz::run_core_once(settings, core.output, patches[0], 0);
    if (again.status != 0)
        return 0;
    int status = 0;
    std::string patch = diff_of(settings, image, core.output, 1 + data[1] % 32, status);
    if (status != 0) {
        std::fprintf(stderr, "mendle-diff refused mendle's own output: status %d\n", status);
        std::abort();
    }
    oracle::outcome back = fuzz::run_core_once(settings, image, patch, 0);
    if (back.status != 0 || back.output != core.output) {
        std::fprintf(stderr, "the patch back gave status %d\n%s", back.status, patch.substr(0, 2000).c_str());
        std::abort();
    }
    return 0;
}
