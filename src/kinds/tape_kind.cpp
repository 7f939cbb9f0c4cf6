// Spectrum tapes, .TAP and .TZX: the walk to the code block, the merge
// over its data with the checksum rewritten, and the rest copied.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/fatal_stop.h"
#include "io/messages.h"
#include "patch/file_placement.h"
#include "kinds/image_kinds.h"
#include "patch/patch_merge.h"
#include "tape/tape_walk.h"
#include "text/printable_name.h"
#include "text/record_size.h"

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

// A record of a -find patch, read ahead with the whole hex text.
struct held_record {
    long line;
    uint16_t address;
    std::string data;
};

constexpr size_t largest_hex_for_find = size_t{16} << 20;

// Every record, read and checked before any tape byte is written.
static std::vector<held_record> read_every_record(hex_reader& reader)
{
    std::string text;
    read_rest_of_input(*reader.text.source, text, largest_hex_for_find);
    if (text.size() > largest_hex_for_find)
        stop_run(exit_status::refused, "Hex file too large for -find\n");
    input_stream held_text;
    attach_input_bytes(held_text, text.data(), text.size());
    hex_reader held;
    attach_hex_reader(held, held_text);
    std::vector<held_record> records;
    record_header header;
    std::string data;
    while (read_data_record(held, header, data))
        records.push_back({held.record_number, header.address, std::move(data)});
    return records;
}

// The records a code block holds, in the block's byte order, each in
// place of the input bytes at its offset from the block's start.
static void merge_held_records(image_writer& writer, const std::vector<const held_record*>& records,
                               const load_range& range, uint32_t data_bytes, byte_listing* listing)
{
    uint32_t at = 0;  // the offset of the next image byte
    for (const held_record* record : records) {
        uint32_t offset = offset_for_record(range, at, data_bytes, record->address, record->data.size(), record->line,
                                            "the code block");
        copy_gap(writer, offset - at);
        int image_bytes[most_record_bytes];
        for (size_t i = 0; i < record->data.size(); ++i) {
            image_bytes[i] = read_input_byte(*writer.input);
            if (image_bytes[i] < 0)
                stop_unless_image_may_end(writer);
        }
        const auto* data = reinterpret_cast<const unsigned char*>(record->data.data());
        put_image_bytes(writer, {data, record->data.size()});
        if (listing)
            list_bytes(*listing, record->address, false, image_bytes, data, record->data.size());
        at = offset + static_cast<uint32_t>(record->data.size());
    }
}

// Takes from unplaced, in their order, the records whose first address
// the range holds.
static std::vector<const held_record*> take_held(std::vector<const held_record*>& unplaced, const load_range& range)
{
    std::vector<const held_record*> taken, left;
    for (const held_record* record : unplaced)
        (range_holds(range, record->address) ? taken : left).push_back(record);
    unplaced.swap(left);
    return taken;
}

// The records -find has placed, each with the block that took it, for
// the warning that a later block loads its address too: once a pair.
struct placed_blocks {
    std::vector<std::pair<uint16_t, size_t>> records;  // address, block
    std::vector<std::string> names;                    // of the blocks met, in tape order
    std::set<std::pair<size_t, size_t>> warned;
};

// A Bytes header met: the records earlier blocks took at addresses its
// range holds are warned of.
static size_t meet_bytes_header(placed_blocks& placed, const unsigned char* header)
{
    size_t block = placed.names.size();
    placed.names.push_back(header_name(header));
    load_range range = header_range(header);
    for (const auto& [address, chosen] : placed.records) {
        if (!range_holds(range, address) || !placed.warned.insert({chosen, block}).second)
            continue;
        std::string first = printable_name(placed.names[chosen]), second = printable_name(placed.names[block]);
        write_message("Warning: %x is loaded by %s and %s; the first takes it, -file:%s picks the other\n", address,
                      first.c_str(), second.c_str(), second.c_str());
    }
    return block;
}

// -find: each record goes to the first code block, in tape order, whose
// load range holds its first address. The walk goes on until all are
// placed, then the rest is copied as it is, its headers looked at for
// the warning. A block no record goes to is walked as any other, as
// without -find (a header-sized block in it is a header to the walk).
static void patch_found_blocks(const std::vector<held_record>& records, tape_walk& walk, byte_listing* listing)
{
    image_writer& writer = *walk.writer;
    std::vector<const held_record*> unplaced;
    for (const held_record& record : records)
        unplaced.push_back(&record);
    bool any_bytes_header = false;
    placed_blocks placed;
    unsigned char header[tape_header_size];
    while (!unplaced.empty() && next_tape_header(walk, header)) {
        list_header(header);
        if (!is_bytes_header(header))
            continue;
        any_bytes_header = true;
        size_t block_number = meet_bytes_header(placed, header);
        load_range range = header_range(header);
        for (std::vector<const held_record*> held; !(held = take_held(unplaced, range)).empty();) {
            for (const held_record* record : held)
                placed.records.push_back({record->address, block_number});
            code_block block = enter_code_block(walk, range);
            merge_held_records(writer, held, range, block.data_bytes, listing);
            finish_tracked_block(writer);
            // a code block that is itself a Bytes header is one to the walk
            if (unplaced.empty() || !block.header_sized)
                break;
            list_header(block.own_header);
            if (!block.is_bytes_header)
                break;
            block_number = meet_bytes_header(placed, block.own_header);
            range = block.own_range;
        }
    }
    if (unplaced.empty()) {
        copy_rest_seeing_headers(walk, [&](const unsigned char* seen) {
            if (is_bytes_header(seen))
                meet_bytes_header(placed, seen);
        });
        return;
    }
    const held_record& first = *unplaced.front();
    if (!any_bytes_header)
        stop_run(exit_status::refused, "No code block loads at %x on %s file\n", records.front().address,
                 walk.format->name);
    stop_run(exit_status::refused, "Line %ld: No code block loads at %x on %s file\n", first.line, first.address,
             walk.format->name);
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
        patch_found_blocks(records, walk, listing);
        return;
    }
    // one code block, chosen by its header, holds the records
    const char* name = settings.file_name;
    unsigned char header[tape_header_size];
    walk_to_chosen_header(walk, name, true, header);
    load_range chosen = header_range(header);
    code_block block = enter_code_block(walk, chosen);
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

// A code block chosen for its records (a .TZX's, or a .TAP's by -find or
// -file:) must be there whole; a plain .TAP patch runs on, but never past
// the tape's end.
static feed_rules code_block_rules(const tape_format& format, bool chosen)
{
    if (format.whole_code_block || chosen)
        return {false, format.short_message};
    return {false, nullptr};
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

// Whether a byte of a block at range may take a record: its header's
// range holds its address, and no block before it in tape order does
// (mendle would put the record there).
static bool reachable_at(const std::vector<load_range>& earlier, const load_range& range, uint32_t offset)
{
    uint32_t address = static_cast<uint16_t>(range.start + offset);
    if (offset >= range.length)
        return false;
    for (const load_range& before : earlier)
        if (range_holds(before, address))
            return false;
    return true;
}

// A code block's data bytes: where a record may go they are fed to the
// cutter, elsewhere they must be equal. False when both images ended.
static bool diff_block_data(image_pair& pair, const std::vector<load_range>& earlier, const load_range& range,
                            const std::string& name, uint32_t data_bytes, const feed_rules& rules)
{
    for (uint32_t at = 0; at < data_bytes;) {
        bool reachable = reachable_at(earlier, range, at);
        uint32_t end = at + 1;
        while (end < data_bytes && reachable_at(earlier, range, end) == reachable)
            ++end;
        if (reachable) {
            if (feed_reachable(pair, end - at, rules) < end - at)
                return false;
        } else {
            // what an earlier block's range takes, -file: would reach here
            if (at < range.length)
                pair.difference_in = name;
            compare_bytes(pair, end - at);
            pair.difference_in.clear();
            skip_bytes(pair.cutter, end - at);
        }
        at = end;
    }
    return true;
}

// -find: every code block's data bytes at the addresses its header
// gives, a record going where mendle would put it; each block that
// receives one gets mendle's checksum, any other keeps its own. With no
// difference at all the patch is the end record, which mendle applies as
// without -find: the first code block's checksum is then its to write.
static void diff_found_blocks(image_pair& pair, tape_walk& walk)
{
    const tape_format& format = *walk.format;
    feed_rules rules = code_block_rules(format, true);
    pair.cutter.carries_wrap = false;
    std::vector<load_range> earlier;  // the blocks passed, in tape order
    uint64_t first_checksum_differs_at = UINT64_MAX;
    unsigned char header[tape_header_size];
    for (;;) {
        if (!next_tape_header(walk, header)) {
            if (earlier.empty())  // mendle finds no Bytes header either
                stop_run(exit_status::broken_io, "%s", format.short_message);
            compare_rest(pair);
            break;
        }
        if (!is_bytes_header(header))
            continue;
        load_range range = header_range(header);
        std::string name = header_name(header);
        for (;;) {
            code_block block = enter_code_block(walk, range);
            start_block_at(pair.cutter, range.start);
            uint64_t differences = pair.cutter.differences;
            if (!diff_block_data(pair, earlier, range, name, block.data_bytes, rules)) {
                compare_rest(pair);
                return;  // both images ended inside the block
            }
            finish_open_record(pair.cutter);  // a record ends with its block
            bool receives = pair.cutter.differences > differences;
            if (block.has_checksum) {
                if (receives) {
                    pass_checksum(pair, rules.original_ends_early);
                } else {
                    byte_span old_sum = fill_input(*pair.original, 1), new_sum = fill_input(*pair.modified, 1);
                    if (earlier.empty() && !old_sum.empty() && !new_sum.empty() && old_sum[0] != new_sum[0]) {
                        first_checksum_differs_at = pair.modified_offset;
                        pass_checksum(pair, rules.original_ends_early);
                    } else {
                        compare_bytes(pair, 1);
                    }
                }
            }
            earlier.push_back(range);
            if (!block.is_bytes_header)
                break;
            range = block.own_range;  // the block after it is a code block too
            name = header_name(block.own_header);
        }
    }
    if (first_checksum_differs_at != UINT64_MAX && pair.cutter.differences > 0) {
        pair.modified_offset = first_checksum_differs_at;
        stop_unreachable(pair);
    }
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
                                     .shown = ".TZX",
                                     .extension = ".tzx",
                                     .signatures = {"ZXTape!\x1A"}};

}  // namespace mendle
