// Spectrum tapes, .TAP and .TZX: the walk to the code block, the merge
// over its data with the checksum rewritten, and the rest copied.
#include <vector>

#include "io/fatal_stop.h"
#include "io/messages.h"
#include "kinds/image_kinds.h"
#include "patch/patch_merge.h"
#include "tape/tape_walk.h"

namespace mendle {

// With -find the first record's header is read ahead: its address picks
// the code block. An end record first leaves the choice as it is.
static code_block_choice choose_code_block(const image_settings& settings, hex_reader& reader)
{
    code_block_choice choice;
    if (settings.find_code_block) {
        record_header first = peek_record_header(reader);
        choice.by_address = !first.is_end;
        choice.address = first.address;
    }
    return choice;
}

static void patch_tape(const code_block_choice& choice, uint16_t base_address, hex_reader& reader,
                       image_writer& writer, byte_listing* listing, const tape_format& format)
{
    tape_walk walk{&writer, &format};
    writer.tracks_checksum = true;
    if (format.whole_code_block)
        writer.early_end_message = format.short_message;  // from the code block's flag on
    start_tape_walk(walk);
    unsigned char header[tape_header_size];
    do {
        if (!next_tape_header(walk, header)) {
            if (choice.by_address)
                stop_run(exit_status::refused, "No code block loads at %x on %s file\n", choice.address,
                         format.name);
            stop_run(exit_status::broken_io, "%s", format.short_message);
        }
        list_header(header);
    } while (!header_selects(header, choice));
    load_range chosen = header_range(header);
    code_block block = enter_code_block(walk, chosen);
    // A .TZX code block, and one the user named by address, holds the
    // records; a plain .TAP patch runs on into what follows.
    record_limit limit;
    if (format.whole_code_block || choice.by_address)
        limit = {block.data_bytes, "the code block"};
    run_merge(reader, writer, choice.by_address ? chosen.start : base_address, listing, limit);
}

static void patch_tap(const image_settings& settings, hex_reader& reader, image_writer& writer,
                      byte_listing* listing)
{
    code_block_choice choice = choose_code_block(settings, reader);  // the hex text first
    patch_tape(choice, settings.base_address, reader, writer, listing, format_of_tap(*writer.input));
}

static void patch_tzx(const image_settings& settings, hex_reader& reader, image_writer& writer,
                      byte_listing* listing)
{
    patch_tape(choose_code_block(settings, reader), settings.base_address, reader, writer, listing, tzx_format);
}

static feed_rules code_block_rules(const tape_format& format)
{
    // a .TAP code block's data may run past the original's end, as mendle
    // extends it; a .TZX one must be there whole
    if (format.whole_code_block)
        return {false, format.short_message};
    return {true, nullptr};
}

// With -find the first difference chooses the block: mendle must choose
// the same one for the patch's first record, which is the wrap carrier
// at 0xFFFF when the difference lies past the wrap.
static void choose_base(image_pair& pair, const load_range& header, uint64_t offset,
                        const std::vector<load_range>& passed)
{
    uint64_t address = uint64_t{header.start} + offset;
    uint32_t first_record = address > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(address);
    bool reached = range_holds(header, first_record);
    for (const load_range& earlier : passed)
        reached = reached && !range_holds(earlier, first_record);
    if (!reached)
        stop_unreachable(pair);
    pair.stop_at_difference = false;
}

// The data bytes from here, the checksum, and what follows: for a plain
// .TAP patch the rest is reachable, otherwise it must be equal.
static void diff_rest_of_block(image_pair& pair, const code_block& block, uint64_t reach, const tape_format& format,
                               bool rest_reachable)
{
    feed_rules rules = code_block_rules(format);
    if (feed_reachable(pair, reach, rules) < reach)
        return;  // both images ended
    if (block.has_checksum)
        pass_checksum(pair, rules.original_ends_early);
    if (rest_reachable)
        feed_reachable(pair, UINT64_MAX, feed_rules{true, nullptr});
    else
        compare_rest(pair);
}

static void diff_found_block(image_pair& pair, tape_walk& walk)
{
    const tape_format& format = *walk.format;
    feed_rules rules = code_block_rules(format);
    std::vector<load_range> passed;  // Bytes headers whose blocks hold no difference
    pair.stop_at_difference = true;
    unsigned char header[tape_header_size];
    for (;;) {
        if (!next_tape_header(walk, header)) {
            if (passed.empty())  // mendle finds no Bytes header either
                stop_run(exit_status::broken_io, "%s", format.short_message);
            compare_rest(pair);
            return;  // no difference at all
        }
        if (!is_bytes_header(header))
            continue;
        load_range range = header_range(header);
        for (;;) {
            code_block block = enter_code_block(walk, range);
            pair.cutter.base = range.start;
            pair.cutter.index = 0;
            pair.cutter.carriers.clear();
            uint64_t fed = feed_reachable(pair, block.data_bytes, rules);
            if (fed < block.data_bytes && (!input_bytes(*pair.modified).empty() || !input_bytes(*pair.original).empty())) {
                choose_base(pair, range, fed, passed);
                diff_rest_of_block(pair, block, block.data_bytes - fed, format, false);
                return;
            }
            passed.push_back(range);
            // mendle writes the checksum of whichever block it patches
            if (block.has_checksum)
                pass_checksum(pair, rules.original_ends_early);
            if (input_bytes(*pair.original).empty()) {
                compare_rest(pair);
                return;  // no difference at all
            }
            if (!block.is_bytes_header)
                break;
            range = block.own_range;  // the block after it is a candidate too
        }
    }
}

static void diff_tape(const image_settings& settings, image_pair& pair, image_writer& writer,
                      const tape_format& format)
{
    tape_walk walk{&writer, &format};
    check_tape_signature(format, *pair.original);
    check_tape_signature(format, *pair.modified);
    start_tape_walk(walk);
    if (settings.find_code_block) {
        diff_found_block(pair, walk);
        return;
    }
    unsigned char header[tape_header_size];
    do {
        if (!next_tape_header(walk, header))
            stop_run(exit_status::broken_io, "%s", format.short_message);
    } while (!is_bytes_header(header));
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

const image_kind_row tap_kind_row = {image_kind::tap, "-tap", "File being patched is a Spectrum .TAP tapefile",
                                     word_role::image_kind, 0, true, true, patch_tap, diff_tap};
const image_kind_row tzx_kind_row = {image_kind::tzx, "-tzx", "File being patched is a Spectrum .TZX tapefile",
                                     word_role::image_kind, 0, true, false, patch_tzx, diff_tzx};

}  // namespace mendle
