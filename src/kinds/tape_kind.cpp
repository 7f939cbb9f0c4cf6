// Spectrum tapes, .TAP and .TZX: the walk to the code block, the merge
// over its data with the checksum rewritten, and the rest copied; -find
// wired to its placing (patch/tape_placement) and diff (compare/).
#include <string>
#include <vector>

#include "compare/tape_compare.h"
#include "hex/release_check.h"
#include "io/fatal_stop.h"
#include "kinds/image_kinds.h"
#include "patch/file_placement.h"
#include "patch/patch_merge.h"
#include "patch/tape_placement.h"
#include "tape/tape_listing.h"
#include "tape/tape_walk.h"

namespace mendle {

// Walks to the header of the block a patch goes to without -find: the
// first Bytes header, or with a name (-file:) the first of that name;
// listing the headers passed when listed. The tape ending first is "No
// file" with the names there were, or without a name the format's short
// tape.
static void walk_to_chosen_header(tape_walk& walk, const char* name, bool listed, unsigned char* header)
{
    const tape_format& format = *walk.format;
    std::vector<std::string> names;  // of the Bytes headers passed
    do {
        if (!next_tape_header(walk, header)) {
            if (name)
                stop_on_no_file(name, format.name, names);
            stop_run(exit_status::broken_io, "%s", format.short_message);
        }
        if (listed)
            list_header(header);
        if (is_bytes_header(header))
            names.push_back(header_name(header));
    } while (!header_selects(header, name));
}

static void patch_tape(const image_settings& settings, hex_reader& reader, image_writer& writer,
                       byte_listing* listing, const tape_format& format)
{
    // -find reads the hex text whole first; a patch of the end record
    // alone acts as without it
    std::vector<held_record> records;
    bool found = settings.find_code_block && !settings.file_name;
    if (found)
        records = read_every_record(reader);
    tape_walk walk{&writer, &format};
    writer.tracks_checksum = true;
    // A code block that holds the records must be there whole: a .TZX's
    // always, a .TAP's when -find or -file: chose it
    if (format.whole_code_block || (found && !records.empty()) || settings.file_name)
        writer.early_end_message = format.short_message;  // from the code block's flag on
    start_tape_walk(walk);
    if (found && !records.empty()) {
        patch_found_blocks(records, walk, listing, reader.release);
        return;
    }
    // one code block, chosen by its header, holds the records
    const char* name = settings.file_name;
    unsigned char header[tape_header_size];
    walk_to_chosen_header(walk, name, true, header);
    load_range chosen = header_range(header);
    code_block block = enter_code_block(walk, chosen);
    count_part(reader.release, *writer.input, tape_block_part(block.number, header_name(header)), block.data_bytes);
    if (found) {  // the end record alone: the block's checksum anew, the rest copied
        copy_rest_of_image(writer);
        return;
    }
    // A .TZX code block, and one the user named, holds the records; a
    // plain .TAP patch runs on into what follows.
    record_limit limit;
    if (format.whole_code_block || name) {
        limit = {block.data_bytes, "the code block"};
    } else {
        limit.block_bytes = block.data_bytes;
        writer.record_end_name = "the tape";
    }
    run_merge(reader, writer, name ? chosen.start : settings.base_address, listing, limit);
}

static void patch_tap(const image_settings& settings, hex_reader& reader, image_writer& writer,
                      byte_listing* listing)
{
    patch_tape(settings, reader, writer, listing, format_of_tap(*writer.input));
}

static void patch_tzx(const image_settings& settings, hex_reader& reader, image_writer& writer,
                      byte_listing* listing)
{
    patch_tape(settings, reader, writer, listing, tzx_format);
}

static void list_tap_kind(const image_settings&, input_stream& in, output_stream& out)
{
    if (starts_as_tzx(in))
        list_tzx(in, out);  // as -tap reads it
    else
        list_tap(in, out);
}

static void list_tzx_kind(const image_settings&, input_stream& in, output_stream& out)
{
    list_tzx(in, out);
}

// The data bytes from here, the checksum, and what follows: for a plain
// .TAP patch the rest is reachable, otherwise it must be equal.
static void diff_rest_of_block(image_pair& pair, const code_block& block, uint64_t reach, const tape_format& format,
                               bool rest_reachable)
{
    feed_rules rules = code_block_rules(format, !rest_reachable);
    if (feed_reachable(pair, reach, rules) < reach)
        return;  // both images ended
    if (block.has_checksum)
        pass_checksum(pair, rules.original_ends_early);
    if (rest_reachable)
        feed_reachable(pair, UINT64_MAX, rules);
    else
        compare_rest(pair);
}

// -file:NAME: the block behind the first header of that name, at its
// header's addresses; the rest of the tape must be equal.
static void diff_named_block(image_pair& pair, tape_walk& walk, const char* name)
{
    const tape_format& format = *walk.format;
    unsigned char header[tape_header_size];
    walk_to_chosen_header(walk, name, false, header);
    load_range range = header_range(header);
    code_block block = enter_code_block(walk, range);
    count_pair_part(pair, tape_block_part(block.number, header_name(header)), block.data_bytes);
    pair.cutter.base = range.start;
    diff_rest_of_block(pair, block, block.data_bytes, format, false);
}

static void diff_tape(const image_settings& settings, image_pair& pair, image_writer& writer,
                      const tape_format& format)
{
    tape_walk walk{&writer, &format};
    check_tape_signature(format, *pair.original);
    check_tape_signature(format, *pair.modified);
    start_tape_walk(walk);
    if (settings.file_name) {
        diff_named_block(pair, walk, settings.file_name);
        return;
    }
    if (settings.find_code_block) {
        diff_found_blocks(pair, walk);
        return;
    }
    unsigned char header[tape_header_size];
    walk_to_chosen_header(walk, nullptr, false, header);
    code_block block = enter_code_block(walk, header_range(header));
    count_pair_part(pair, tape_block_part(block.number, header_name(header)), block.data_bytes);
    pair.cutter.base = settings.base_address;
    bool plain_tap = !format.whole_code_block;
    // a .TAP block too short for a checksum leaves mendle patching the rest
    uint64_t reach = plain_tap && !block.has_checksum ? UINT64_MAX : block.data_bytes;
    diff_rest_of_block(pair, block, reach, format, plain_tap);
}

static void diff_tap(const image_settings& settings, image_pair& pair, image_writer& writer)
{
    diff_tape(settings, pair, writer, format_of_tap(*pair.original));
}

static void diff_tzx(const image_settings& settings, image_pair& pair, image_writer& writer)
{
    diff_tape(settings, pair, writer, tzx_format);
}

const image_kind_row tap_kind_row = {.kind = image_kind::tap,
                                     .option = "-tap",
                                     .help = "File being patched is a Spectrum .TAP tapefile",
                                     .role = word_role::image_kind,
                                     .takes_find = true,
                                     .takes_file = true,
                                     .in_first_usage = true,
                                     .also_reads = image_kind::tzx,
                                     .patch = patch_tap,
                                     .diff = diff_tap,
                                     .list = list_tap_kind,
                                     .shown = ".TAP",
                                     .extension = ".tap"};
const image_kind_row tzx_kind_row = {.kind = image_kind::tzx,
                                     .option = "-tzx",
                                     .help = "File being patched is a Spectrum .TZX tapefile",
                                     .role = word_role::image_kind,
                                     .takes_find = true,
                                     .takes_file = true,
                                     .patch = patch_tzx,
                                     .diff = diff_tzx,
                                     .list = list_tzx_kind,
                                     .shown = ".TZX",
                                     .extension = ".tzx",
                                     .signatures = {"ZXTape!\x1A"}};

}  // namespace mendle
