#include "compare/image_compare.h"

#include <algorithm>

#include "io/fatal_stop.h"
#include "text/printable_name.h"
#include "io/mismatch.h"

namespace mendle {

void stop_unreachable(const image_pair& pair)
{
    if (pair.difference_in.empty())
        stop_run(exit_status::refused, "Images differ where no patch can reach, at offset %llu\n",
                 static_cast<unsigned long long>(pair.modified_offset));
    std::string name = printable_name(pair.difference_in);
    stop_run(exit_status::refused,
             "Images differ where no patch can reach, at offset %llu\nThe difference is in %s: give -file:%s\n",
             static_cast<unsigned long long>(pair.modified_offset), name.c_str(), name.c_str());
}

void stop_shorter()
{
    stop_run(exit_status::refused, "Modified image is shorter than the original\n");
}

// Consuming and counting belong together: bytes taken from the modified image any other way would
// leave the offset in stop_unreachable's message behind.
static void take_modified(image_pair& pair, size_t count)
{
    consume_input(*pair.modified, count);
    pair.modified_offset += count;
}

// The two buffers need not end at the same place, so each turn compares the shorter span. With 10
// bytes to check and 4 buffered, it compares and takes 4, then looks again for the other 6.
bool compare_sink::take(byte_span bytes)
{
    input_stream& modified = *pair.modified;
    while (!bytes.empty()) {
        byte_span there = input_bytes(modified);
        size_t span = std::min(there.size(), bytes.size());
        // bytes is not empty here, so a zero span means that the modified image has ended.
        if (span == 0)
            stop_shorter();
        size_t same = first_mismatch(there.data(), bytes.data(), span);
        if (same < span) {
            // The equal bytes are counted but not consumed: the run ends here, and the message
            // needs the offset of the differing byte itself.
            pair.modified_offset += same;
            stop_unreachable(pair);
        }
        take_modified(pair, span);
        bytes = bytes.subspan(span);
    }
    return true;
}

// Past the original's end mendle fills gaps with zeros, and only a record
// makes the image longer: its last byte always needs one.
static void feed_past_original(image_pair& pair, byte_span modified_bytes)
{
    unsigned char value = modified_bytes[0];
    // A span of one byte may be only the end of the buffer, so two are asked for; one coming back
    // means this is the image's last byte.
    bool last = modified_bytes.size() == 1 && fill_input(*pair.modified, 2).size() == 1;
    // Past the original's end the bytes 0 0 7 0 are noted as equal, equal, differing, differing.
    note_byte(pair.cutter, value, value != 0 || last);
    take_modified(pair, 1);
}

// Each turn splits the stretch that both buffers hold into alternating runs: old 1 2 3 4 against
// new 1 9 9 4 gives one equal byte, two differences, one equal byte. The runs must reach the
// cutter in order and without gaps, because it derives addresses from the number of bytes it was
// given.
uint64_t feed_reachable(image_pair& pair, uint64_t count, const feed_rules& rules)
{
    input_stream& original = *pair.original;
    record_cutter& cutter = pair.cutter;
    uint64_t fed = 0;
    while (fed < count) {
        byte_span new_span = input_bytes(*pair.modified);
        byte_span old_span = input_bytes(original);
        // Tested before the modified image's end, so that an original cut short is reported as
        // such even when both images end here.
        if (old_span.empty() && rules.original_ends_early)
            stop_run(exit_status::broken_io, "%s", rules.original_ends_early);
        if (new_span.empty()) {
            if (!old_span.empty())
                stop_shorter();
            return fed;
        }
        if (old_span.empty()) {
            if (!rules.extends)
                stop_unreachable(pair);
            feed_past_original(pair, new_span);
            ++fed;
            continue;
        }
        size_t span = static_cast<size_t>(std::min<uint64_t>({old_span.size(), new_span.size(), count - fed}));
        const unsigned char* old_bytes = old_span.data();
        const unsigned char* new_bytes = new_span.data();
        size_t done = 0;
        while (done < span) {
            size_t same = done + first_mismatch(old_bytes + done, new_bytes + done, span - done);
            if (same > done)
                note_equal_bytes(cutter, new_bytes + done, same - done);
            done = same;
            if (done == span)
                break;
            size_t differing = done + 1;
            while (differing < span && old_bytes[differing] != new_bytes[differing])
                ++differing;
            note_differences(cutter, new_bytes + done, differing - done);
            done = differing;
        }
        consume_input(original, done);
        take_modified(pair, done);
        fed += done;
    }
    return fed;
}

void compare_bytes(image_pair& pair, uint64_t count)
{
    input_stream& original = *pair.original;
    compare_sink sink(pair);
    while (count > 0) {
        byte_span bytes = input_bytes(original);
        size_t span = static_cast<size_t>(std::min<uint64_t>(bytes.size(), count));
        if (span == 0)
            return;  // the walk that follows finds the end
        sink.take(bytes.first(span));
        consume_input(original, span);
        count -= span;
    }
}

void compare_rest(image_pair& pair)
{
    compare_bytes(pair, UINT64_MAX);
    if (!input_bytes(*pair.modified).empty())
        stop_unreachable(pair);
}

void pass_checksum(image_pair& pair, const char* original_ends_early)
{
    if (read_input_byte(*pair.original) < 0) {
        if (original_ends_early)
            stop_run(exit_status::broken_io, "%s", original_ends_early);
        // With no message given, an original that ends here is accepted, and a checksum byte that
        // only the modified image has is passed over.
        if (!input_bytes(*pair.modified).empty())
            take_modified(pair, 1);
        return;
    }
    if (input_bytes(*pair.modified).empty())
        stop_shorter();
    take_modified(pair, 1);
}

void diff_memory(image_pair& pair, const std::string& original, const std::string& modified, uint16_t base)
{
    input_stream original_in, modified_in;
    attach_input_bytes(original_in, original.data(), original.size());
    attach_input_bytes(modified_in, modified.data(), modified.size());
    pair.original = &original_in;
    pair.modified = &modified_in;
    // The index is not reset, so base belongs to index 0 and not to this string's first byte. The
    // banks rely on that: each goes on counting where the one before it stopped.
    pair.cutter.base = base;
    feed_reachable(pair, UINT64_MAX, feed_rules{});
    // The streams are locals, so the pair must not go on pointing at them.
    pair.original = pair.modified = nullptr;
}

void diff_snapshot_ram(image_pair& pair, const snapshot_ram& original, const snapshot_ram& modified)
{
    diff_memory(pair, original.visible, modified.visible, original.visible_base);
    start_bank_space(pair.cutter);
    for (size_t bank = 0; bank < bank_count; ++bank) {
        bool shown = std::find(original.shown.begin(), original.shown.end(), static_cast<int>(bank)) != original.shown.end();
        if (shown || original.banks[bank].empty()) {
            // The index still has to move by a whole bank, or every later bank would be addressed
            // too low.
            skip_bytes(pair.cutter, bank_size);
            continue;
        }
        diff_memory(pair, original.banks[bank], modified.banks[bank], 0);  // the bank space starts at 0
    }
}

void count_pair_part(image_pair& pair, const std::string& part, uint64_t count)
{
    if (!pair.writes_made_for)
        return;
    finish_pair_part(pair);
    start_input_crc(*pair.original, count);
    start_input_crc(*pair.modified, count);
    pair.counting = part;
    pair.counting_length = count;
    pair.differences_before = pair.cutter.differences;
}

void finish_pair_part(image_pair& pair)
{
    if (pair.counting.empty())
        return;
    uint64_t length = pair.counting_length - input_crc_left(*pair.original);
    note_pair_part(pair, pair.counting, pair.cutter.differences > pair.differences_before,
                   static_cast<uint32_t>(length), input_crc(*pair.original), input_crc(*pair.modified));
    start_input_crc(*pair.original, 0);
    start_input_crc(*pair.modified, 0);
    pair.counting.clear();
}

void note_pair_part(image_pair& pair, const std::string& part, bool reached, uint32_t length, uint32_t original_crc,
                    uint32_t modified_crc)
{
    if (pair.writes_made_for && reached)
        pair.made_for.push_back({part, length, original_crc, modified_crc});
}

}  // namespace mendle
