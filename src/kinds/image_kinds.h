// The table of image kinds: one row each, saying which word chooses it,
// its line in the usage texts, how a patch is applied to it and how two
// images of it are compared. Both programs' option reading and usage,
// mendle's run control and mendle-diff choose by kind here and nowhere
// else. A new kind is a file of its own (its row beside its functions)
// and a line in kind_rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compare/image_compare.h"
#include "hex/merged_patch.h"
#include "hex/record_reader.h"
#include "image/byte_listing.h"
#include "image/image_writer.h"

namespace mendle {

enum class image_kind { plain, com, sna, tap, tzx, z80, szx, trd, scl, dsk };

// What the options say about the image.
struct image_settings {
    uint16_t base_address = 0x8000;
    image_kind kind = image_kind::plain;        // the last word that sets the kind
    image_kind plain_kind = image_kind::plain;  // what a plain image is: the last of -com, -sna and -b
    bool find_code_block = false;               // -find: the tape blocks that load the records' addresses
    const char* file_name = nullptr;            // -file:NAME: the block behind the header of that name
    bool base_chosen = false;                   // -b, -com or -sna gave a plain image's base
    bool no_crc = false;                        // -nocrc: "Made for" lines neither checked nor written
};

// What a kind's word does.
enum class word_role {
    none,        // a raw image has no word
    image_kind,  // the image is of this kind (the last such word wins)
    plain_base,  // a plain image starts at base_address and is of this kind (as -b, the last wins)
};

// A row, written with designated initialisers; what a row leaves out is
// off, none or zero.
struct image_kind_row {
    image_kind kind = image_kind::plain;
    const char* option = nullptr;  // the word that chooses it
    const char* help = nullptr;    // its line in the usage texts; "\n" starts another
    word_role role = word_role::none;
    bool takes_bank_space = false;  // type 4 records: the banks of a 128K snapshot
    bool places_records = false;    // each record goes to the file that loads its address (a disk)
    uint16_t base_address = 0;     // plain_base: where the word puts the first byte
    bool takes_find = false;       // -find: the blocks a patch lands in chosen by address
    bool takes_file = false;       // -file:NAME: the block or file a patch lands in chosen by name
    bool in_first_usage = false;   // among the options of mendle's first usage text, which never changes
    bool needs_zlib = false;       // a build without zlib cannot read it
    image_kind also_reads = image_kind::plain;  // a kind whose files the word reads as their own (-tap: .TZX)

    // Applies the patch: walks or reads the input into the writer, with
    // the merge of the records; with a listing (-check) the bytes that
    // differ are listed as well.
    void (*patch)(const image_settings& settings, hex_reader& reader, image_writer& writer,
                  byte_listing* listing) = nullptr;
    // Walks the original into the writer, whose output is compared with
    // the modified image, and feeds what a patch reaches to the cutter.
    void (*diff)(const image_settings& settings, image_pair& pair, image_writer& writer) = nullptr;
    // -list: what the image holds, one line a part, on out.
    void (*list)(const image_settings& settings, input_stream& in, output_stream& out) = nullptr;

    // How a file of the kind shows itself: its name in messages (".Z80"),
    // its extension, and the bytes it starts with (none, or up to two).
    const char* shown = nullptr;
    const char* extension = nullptr;
    const char* signatures[2] = {nullptr, nullptr};
};

// The rows in usage order.
struct kind_table {
    const image_kind_row* const* rows;
    size_t count;
    const image_kind_row* const* begin() const { return rows; }
    const image_kind_row* const* end() const { return rows + count; }
};
kind_table image_kinds();

const image_kind_row& kind_row(image_kind kind);

// The row that runs the image: the kind's, or for a plain image the one
// its base words chose (a .SNA file, a command file).
const image_kind_row& row_for(const image_settings& settings);

// What each of several hex files must be on its own to be merged for
// the row: whether it may reach the bank space, whether its records must
// ascend (not where each goes to the block or file that loads it).
merge_rules merge_rules_for(const image_settings& settings);

// The settings as the row takes them: -find and -file: only where they
// apply.
image_settings settings_for_row(const image_settings& settings, const image_kind_row& row);

// The row whose option the argument is (whole word, either case), or none.
const image_kind_row* kind_for_option(std::string_view argument);

// -list of an image read as a plain one: the addresses it covers from
// the base address.
void list_plain_image(const image_settings& settings, input_stream& in, output_stream& out);

// The words about the image besides the kinds'.
inline constexpr char find_option[] = "-find";
inline constexpr char find_help[] = "Patch each tape block that loads a record's address,\nat the addresses its header gives (on a disk, each\nfile always is)";
inline constexpr char file_option[] = "-file:";
inline constexpr char no_crc_option[] = "-nocrc";
inline constexpr char file_help[] = "Patch the tape block behind the header named NAME,\nor the disk file NAME, at the addresses it loads at";

// The lines of the usage text for the rows (those in mendle's first
// usage text, or the others), the word and its colon padded to width.
std::string kind_usage_lines(bool in_first_usage, size_t width);

// One option's usage line(s): " word: help", the help's later lines
// indented under its first.
std::string usage_line(std::string_view word, std::string_view help, size_t width);

// What the word of a row does to the settings: the image's kind, or for
// -com and -sna a plain image's base.
void take_kind_word(const image_kind_row& row, image_settings& settings);

// The longest signature of the table: the first bytes a run looks at.
size_t longest_signature();

// The kind an image tells by itself: its first bytes' signature or,
// lacking one, its name's extension (letter case ignored; a null name is
// standard input, told by a signature alone). Null for neither.
const image_kind_row* kind_told_by_file(const char* name, byte_span first_bytes);

// Settles the kind of an image: with no kind word and no address word
// (-b, -com, -sna) the file's own, read as if its word had been given;
// otherwise the words', with one line on standard error first when the
// image plainly is of another kind ("Warning: %s looks like a %s file; %s
// reads it as one"; not when -b chose a raw image). The run goes on as
// the settings now say.
void settle_kind(image_settings& settings, const char* name, byte_span first_bytes);

// settle_kind over the image's first bytes, which the run reads anyway,
// then whether this build reads the kind (kind_supported): false once the
// message is out.
bool settle_image_kind(image_settings& settings, const char* name, input_stream& image);

// Each kind's row, defined beside its walks.
extern const image_kind_row plain_kind_row, com_kind_row, sna_kind_row, tap_kind_row, tzx_kind_row, z80_kind_row,
    szx_kind_row, trd_kind_row, scl_kind_row, dsk_kind_row;

// False, once "This build has no .SZX support" is out, for a kind this
// build cannot read (one that needs zlib, in a build without it): the
// program stops before it opens anything.
bool kind_supported(image_kind kind);

}  // namespace mendle
