// The table of image kinds: one row each, saying how the image is read,
// what a patch reaches, how the rest is compared and how it is written.
// Both programs' option reading, mendle's run control and mendle-diff
// choose by kind here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compare/image_compare.h"
#include "hex/record_reader.h"
#include "image/image_writer.h"

namespace mendle {

enum class image_kind { plain, tap, tzx, z80, sna, szx };

// What the options say about the image.
struct image_settings {
    uint16_t base_address = 0x8000;
    image_kind kind = image_kind::plain;
    bool find_code_block = false;  // -find: the tape block that the first record loads into
    bool sna_layout = false;       // -sna was the last to set the base address
};

struct image_kind_row {
    image_kind kind;
    const char* option;  // the word that chooses it; none for a plain image

    // A streamed kind: walked from input to output in one pass.
    // patch_stream runs the walk and the merge; diff_stream walks the
    // original into the writer, whose output is compared with the
    // modified image, and feeds what a patch reaches to the cutter.
    void (*patch_stream)(const image_settings& settings, hex_reader& reader, image_writer& writer);
    void (*diff_stream)(const image_settings& settings, image_pair& pair, image_writer& writer);

    // A kind read whole, at most largest_input bytes (one more is read
    // to tell a file that is too long), and written once the whole patch
    // has applied: patch_whole gives the new file, diff_whole feeds the
    // cutter from the two files.
    size_t largest_input;
    std::string (*patch_whole)(const std::string& file, hex_reader& reader, byte_listing* listing);
    void (*diff_whole)(const std::string& original, const std::string& modified, image_pair& pair);
};

const image_kind_row& kind_row(image_kind kind);

// The row that runs the image: a plain one whose base -sna set is a .SNA
// file, 48K or 128K.
const image_kind_row& row_for(const image_settings& settings);

// The row whose option the argument is (whole word, either case), or none.
const image_kind_row* kind_for_option(std::string_view argument);

// Each kind's row, defined beside its walks.
extern const image_kind_row plain_kind_row, tap_kind_row, tzx_kind_row, z80_kind_row, sna_kind_row, szx_kind_row;

// False, once "This build has no .SZX support" is out, for a kind this
// build cannot read (.SZX without zlib): the program stops before it
// opens anything.
bool kind_supported(image_kind kind);

}  // namespace mendle
