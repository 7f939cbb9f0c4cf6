// The character level of the hex reader: the text rules, hex digits and
// the running sum of the bytes decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/streams.h"

namespace mendle {

struct hex_text {
    input_stream* source = nullptr;
    bool ended = false;  // a 0x1A byte or the real end; nothing is read after
    uint8_t record_sum = 0;
    // The source holds each record's bytes themselves after its ':', not
    // as hex digits: a merged patch, whose files were read and checked
    // already, is read so without a second decoding.
    bool decoded = false;
    // The next record's ':' is taken already, read with the text before
    // the first record.
    bool mark_taken = false;
};

// The text a skip passed over: the first most_kept bytes of it, and how
// many there were.
struct skipped_text {
    static constexpr size_t most_kept = size_t{1} << 20;
    std::string kept;
    uint64_t count = 0;
};

// Reads up to and including the next ':'; false when the text ends first.
// With skipped, what lay before the ':' is kept there.
bool skip_past_record_mark(hex_text& text, skipped_text* skipped = nullptr);

// Decodes up to count bytes while their digits stand whole in the buffer,
// needing neither the text rules nor a read; returns how many. It stops
// short of anything else, which read_hex_byte then meets.
size_t read_hex_run(hex_text& text, unsigned char* bytes, size_t count);

// Two upper-case hex digits, added to record_sum. Anything else, the end
// of the text included, is a fatal stop.
uint8_t read_hex_byte(hex_text& text);

// count bytes, whole digit pairs at once where they stand in the buffer
// and one at a time through the text rules where they do not.
inline void read_hex_bytes(hex_text& text, unsigned char* bytes, size_t count)
{
    for (size_t done = 0; done < count;) {
        done += read_hex_run(text, bytes + done, count - done);
        if (done < count)
            bytes[done++] = read_hex_byte(text);
    }
}

}  // namespace mendle
