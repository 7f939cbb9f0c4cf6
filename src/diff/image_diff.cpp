#include "diff/image_diff.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/image_writer.h"
#include "io/fatal_stop.h"
#include "snapshot/z80_snapshot.h"
#include "tape/block_locator.h"
#include "tape/tape_header.h"
#include "tape/tzx_walker.h"

namespace mendle {

namespace {

struct image_pair {
    input_stream* original;
    input_stream* modified;
    uint64_t modified_offset = 0;  // bytes of the modified image taken so far
    record_cutter cutter;
};

[[noreturn]] void stop_unreachable(const image_pair& pair)
{
    stop_run(1, "Images differ where no patch can reach, at offset %llu\n",
             static_cast<unsigned long long>(pair.modified_offset));
}

[[noreturn]] void stop_shorter()
{
    stop_run(1, "Modified image is shorter than the original\n");
}

// The walks copy the original's leading part to the output; for a patch
// that output is compared with the modified image instead, which must
// hold the same bytes there.
void compare_with_modified(void* context, const unsigned char* bytes, size_t count)
{
    image_pair& pair = *static_cast<image_pair*>(context);
    input_stream& modified = *pair.modified;
    while (count > 0) {
        size_t span = std::min(input_available(modified), count);
        if (span == 0)
            stop_shorter();
        for (size_t i = 0; i < span; ++i)
            if (modified.next[i] != bytes[i]) {
                pair.modified_offset += i;
                stop_unreachable(pair);
            }
        modified.next += span;
        pair.modified_offset += span;
        bytes += span;
        count -= span;
    }
}

void take_modified(image_pair& pair, size_t count)
{
    pair.modified->next += count;
    pair.modified_offset += count;
}

struct feed_rules {
    bool extends = false;                       // bytes past the original's end are reachable
    const char* original_ends_early = nullptr;  // the fault when the original ends inside the region
};

// Feeds the cutter up to count reachable bytes from here, fewer when both
// images end first; returns how many. With the base not yet known it
// stops before the first difference.
uint64_t feed_reachable(image_pair& pair, uint64_t count, const feed_rules& rules)
{
    input_stream& original = *pair.original;
    input_stream& modified = *pair.modified;
    record_cutter& cutter = pair.cutter;
    uint64_t fed = 0;
    while (fed < count) {
        size_t in_modified = input_available(modified);
        size_t in_original = input_available(original);
        if (in_original == 0 && rules.original_ends_early)
            stop_run(3, "%s", rules.original_ends_early);
        if (in_modified == 0) {
            if (in_original > 0)
                stop_shorter();
            return fed;
        }
        if (in_original == 0) {
            if (!rules.extends)
                stop_unreachable(pair);
            // past the original's end mendle fills gaps with zeros, and
            // only a record makes the image longer: its last byte always
            // needs one
            unsigned char value = *modified.next;
            bool last = in_modified == 1 && fill_input(modified, 2) == 1;
            bool differs = value != 0 || last;
            if (differs && !cutter.base_known)
                return fed;
            note_byte(cutter, value, differs);
            take_modified(pair, 1);
            ++fed;
            continue;
        }
        size_t span = static_cast<size_t>(std::min<uint64_t>({in_original, in_modified, count - fed}));
        const unsigned char* old_bytes = original.next;
        const unsigned char* new_bytes = modified.next;
        size_t done = 0;
        while (done < span) {
            if (old_bytes[done] != new_bytes[done]) {
                if (!cutter.base_known)
                    break;
                size_t differing = done + 1;
                while (differing < span && old_bytes[differing] != new_bytes[differing])
                    ++differing;
                note_differences(cutter, new_bytes + done, differing - done);
                done = differing;
                continue;
            }
            // an equal stretch, a block at a time where it is long
            size_t same = done + 1;
            while (same < span && old_bytes[same] == new_bytes[same] && same - done < 16)
                ++same;
            while (same - done >= 16 && same + 4096 <= span && std::memcmp(old_bytes + same, new_bytes + same, 4096) == 0)
                same += 4096;
            while (same < span && old_bytes[same] == new_bytes[same])
                ++same;
            note_equal_bytes(cutter, new_bytes + done, same - done);
            done = same;
        }
        original.next += done;
        take_modified(pair, done);
        fed += done;
        if (done < span)
            return fed;  // the first difference, and the base is not known yet
    }
    return fed;
}

// Up to count bytes must be equal; fewer when the original ends first.
void compare_bytes(image_pair& pair, uint64_t count)
{
    input_stream& original = *pair.original;
    while (count > 0) {
        size_t span = static_cast<size_t>(std::min<uint64_t>(input_available(original), count));
        if (span == 0)
            return;  // the walk that follows finds the end
        compare_with_modified(&pair, original.next, span);
        original.next += span;
        count -= span;
    }
}

// Everything from here on must be equal.
void compare_rest(image_pair& pair)
{
    compare_bytes(pair, UINT64_MAX);
    if (input_available(*pair.modified) > 0)
        stop_unreachable(pair);
}

// The checksum byte of a tape's code block takes no address, and mendle
// writes its own: the modified image's is passed over, whatever it holds.
void pass_checksums(image_pair& pair, const char* original_ends_early)
{
    if (read_input_byte(*pair.original) < 0) {
        if (original_ends_early)
            stop_run(3, "%s", original_ends_early);
        if (input_available(*pair.modified) > 0)
            take_modified(pair, 1);
        return;
    }
    if (input_available(*pair.modified) == 0)
        stop_shorter();
    take_modified(pair, 1);
}


// With -find the first difference chooses the block: mendle must choose
// the same one for a record at its address.
void choose_base(image_pair& pair, const load_range& header, uint64_t offset,
                 const std::vector<load_range>& passed)
{
    uint64_t address = uint64_t{header.start} + offset;
    bool reached = address <= 0xFFFF && range_holds(header, static_cast<uint32_t>(address));
    for (const load_range& earlier : passed)
        reached = reached && !range_holds(earlier, static_cast<uint32_t>(address));
    if (!reached)
        stop_unreachable(pair);
    pair.cutter.base = header.start;
    pair.cutter.base_known = true;
}

struct code_block {
    load_range header;
    bool has_checksum = false;
    uint64_t data_bytes = 0;  // UINT64_MAX: the rest of the tape
    bool is_bytes_header = false;  // a block of header size, and a Bytes header
    load_range own_range;           // its range then
};

// An unchosen block may itself be a Bytes header, which mendle -find then
// weighs like any other: its bytes are peeked at before they are compared.
void note_if_bytes_header(input_stream& original, code_block& block)
{
    unsigned char header[tape_header_size];
    if (!block.has_checksum || block.data_bytes != tape_header_size - 2 ||
        fill_input(original, tape_header_size - 1) < tape_header_size - 1)
        return;
    header[0] = original.next[-1];  // the flag, just read
    std::memcpy(header + 1, original.next, tape_header_size - 1);
    block.is_bytes_header = is_bytes_header(header);
    block.own_range = header_range(header);
}

// A .TAP code block's data may run past the original's end, as mendle
// extends it; a .TZX one must be there whole.
feed_rules code_block_rules(bool tzx)
{
    return {!tzx, tzx ? "Premature EOF on .TZX file\n" : nullptr};
}

// The code block's data, its checksum and what follows: for .TAP the rest
// is reachable as mendle reaches it, for .TZX it must be equal.
void diff_code_block(image_pair& pair, const code_block& block, bool tzx)
{
    const char* early = code_block_rules(tzx).original_ends_early;
    uint64_t fed = feed_reachable(pair, block.data_bytes, code_block_rules(tzx));
    if (!block.has_checksum || fed < block.data_bytes)
        return;  // both images ended
    pass_checksums(pair, early);
    if (tzx)
        compare_rest(pair);
    else
        feed_reachable(pair, UINT64_MAX, feed_rules{true, nullptr});
}

code_block enter_tap_block(image_writer& writer, const load_range& header)
{
    enter_code_block(writer);
    flush_output(*writer.out);
    uint32_t length = writer.tracker.tape_remaining;
    bool armed = writer.tracker.tape_armed;
    code_block block;
    block.header = header;
    block.has_checksum = armed;
    block.data_bytes = armed ? length - 2u : UINT64_MAX;
    return block;
}

code_block next_tzx_block(image_writer& writer, const code_block_choice& choice, bool header_chosen = false,
                          load_range chosen = {})
{
    tzx_code_block found = walk_tzx_blocks(writer, choice, header_chosen, chosen);
    flush_output(*writer.out);
    code_block block;
    block.header = found.header;
    block.has_checksum = found.has_checksum;
    block.data_bytes = found.data_bytes;
    return block;
}

void diff_tape(const run_settings& settings, image_pair& pair, image_writer& writer, bool tzx)
{
    code_block_choice choice;
    choice.list_headers = false;
    if (tzx) {
        check_tzx_signature(*pair.original);
        check_tzx_signature(*pair.modified);
        copy_tzx_signature(writer);
    }
    auto next_block = [&]() {
        if (tzx)
            return next_tzx_block(writer, choice);
        load_range header = walk_to_bytes_header(writer, choice);
        return enter_tap_block(writer, header);
    };
    if (!settings.find_code_block) {
        code_block block = next_block();
        pair.cutter.base = settings.base_address;
        diff_code_block(pair, block, tzx);
        return;
    }
    std::vector<load_range> passed;  // Bytes headers whose blocks hold no difference
    pair.cutter.base_known = false;
    code_block block = next_block();
    for (;;) {
        pair.cutter.index = 0;
        note_if_bytes_header(*pair.original, block);
        uint64_t fed = feed_reachable(pair, block.data_bytes, code_block_rules(tzx));
        if (!pair.cutter.base_known && fed < block.data_bytes &&
            (input_available(*pair.modified) > 0 || input_available(*pair.original) > 0)) {
            choose_base(pair, block.header, fed, passed);
            block.data_bytes -= fed;
            diff_code_block(pair, block, tzx);
            return;
        }
        if (block.has_checksum)
            compare_bytes(pair, 1);
        passed.push_back(block.header);
        if (input_available(*pair.original) == 0) {
            compare_rest(pair);
            return;  // no difference at all
        }
        if (!block.is_bytes_header) {
            block = next_block();
            continue;
        }
        passed.push_back(block.own_range);
        load_range chosen = block.own_range;
        block = tzx ? next_tzx_block(writer, choice, true, chosen) : enter_tap_block(writer, chosen);
        passed.pop_back();  // its own block is the candidate now
    }
}

void diff_snapshot(image_pair& pair)
{
    std::string original_file, modified_file;
    read_rest_of_input(*pair.original, original_file, z80_largest_file);
    z80_snapshot original = read_z80(original_file, true);
    read_rest_of_input(*pair.modified, modified_file, z80_largest_file);
    z80_snapshot modified = read_z80(modified_file, true);
    if (!same_outside_ram(original, original_file, modified, modified_file))
        stop_run(1, "Snapshots differ outside the RAM a patch can reach\n");
    std::string original_ram = visible_ram(original), modified_ram = visible_ram(modified);
    input_stream original_in, modified_in;
    attach_input_bytes(original_in, original_ram.data(), original_ram.size());
    attach_input_bytes(modified_in, modified_ram.data(), modified_ram.size());
    pair.original = &original_in;
    pair.modified = &modified_in;
    pair.cutter.base = 0x4000;
    feed_reachable(pair, UINT64_MAX, feed_rules{});
}

}  // namespace

int make_patch(const run_settings& settings, unsigned record_length, input_stream& original,
               input_stream& modified, output_stream& hex)
{
    image_pair pair;
    pair.original = &original;
    pair.modified = &modified;
    pair.cutter.out = &hex;
    pair.cutter.most_bytes = record_length;
    pair.cutter.base = settings.base_address;
    output_stream compared;
    attach_output_sink(compared, compare_with_modified, &pair);
    image_writer writer;
    writer.out = &compared;
    writer.input = &original;
    try {
        switch (settings.kind) {
        case image_kind::plain:
            feed_reachable(pair, UINT64_MAX, feed_rules{true, nullptr});
            break;
        case image_kind::tap:
            diff_tape(settings, pair, writer, starts_as_tzx(original));
            break;
        case image_kind::tzx:
            diff_tape(settings, pair, writer, true);
            break;
        case image_kind::z80:
            diff_snapshot(pair);
            break;
        }
        finish_records(pair.cutter);
    } catch (const fatal_stop& stop) {
        return stop.status;
    }
    return 0;
}

}  // namespace mendle
