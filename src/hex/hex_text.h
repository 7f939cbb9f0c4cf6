// The character level of the hex reader: the text rules, hex digits and
// the running sum of the bytes decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "run/streams.h"

namespace mendle {

inline constexpr int end_of_text = -1;

struct hex_text {
    input_stream* source = nullptr;
    bool ended = false;  // a 0x1A byte or the real end; nothing is read after
    uint8_t record_sum = 0;
};

// The next character under the text rules: carriage returns are dropped
// and a 0x1A byte ends the text for good.
inline int next_text_char(hex_text& text)
{
    for (;;) {
        int c = text.ended ? end_of_text : read_input_byte(*text.source);
        if (c == '\r')
            continue;
        if (c == 0x1A || c == end_of_text) {
            text.ended = true;
            return end_of_text;
        }
        return c;
    }
}

// The value of each byte as an upper-case hex digit, or -1.
inline constexpr std::array<signed char, 256> hex_digit_values = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = -1;
    for (int c = '0'; c <= '9'; ++c)
        values[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        values[c] = static_cast<signed char>(c - 'A' + 10);
    return values;
}();

// Reads up to and including the next ':'; false when the text ends first.
bool skip_past_record_mark(hex_text& text);

// Decodes up to count bytes while their digits stand whole in the buffer,
// needing neither the text rules nor a read; returns how many. It stops
// short of anything else, which read_hex_byte then meets.
size_t read_hex_run(hex_text& text, unsigned char* bytes, size_t count);

// read_hex_byte through the text rules, one character at a time.
uint8_t read_hex_byte_slowly(hex_text& text);

// Two upper-case hex digits, added to record_sum. Anything else, the end
// of the text included, is a fatal stop.
inline uint8_t read_hex_byte(hex_text& text)
{
    // Two digits side by side in the buffer need none of the text rules:
    // a carriage return, 0x1A or anything else takes the slow way.
    input_stream& in = *text.source;
    if (in.end - in.next >= 2 && !text.ended) {
        int high = hex_digit_values[in.next[0]];
        int low = hex_digit_values[in.next[1]];
        if ((high | low) >= 0) {
            in.next += 2;
            uint8_t value = static_cast<uint8_t>(high * 16 + low);
            text.record_sum = static_cast<uint8_t>(text.record_sum + value);
            return value;
        }
    }
    return read_hex_byte_slowly(text);
}

}  // namespace mendle
