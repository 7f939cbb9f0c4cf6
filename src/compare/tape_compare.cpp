#include "compare/tape_compare.h"

#include <string>
#include <vector>

#include "image/load_range.h"
#include "io/fatal_stop.h"

namespace mendle {

// A code block chosen for its records (a .TZX's, or a .TAP's by -find or
// -file:) must be there whole; a plain .TAP patch runs on, but never past
// the tape's end.
feed_rules code_block_rules(const tape_format& format, bool chosen)
{
    if (format.whole_code_block || chosen)
        return {false, format.short_message};
    return {false, nullptr};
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
void diff_found_blocks(image_pair& pair, tape_walk& walk)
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
            count_pair_part(pair, tape_block_part(block.number, name), block.data_bytes);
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

}  // namespace mendle
