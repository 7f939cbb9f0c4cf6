// The character level of the hex reader: the text rules, hex digits and
// the running sum of the bytes decoded.
#pragma once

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

// Two upper-case hex digits, added to record_sum. Anything else, the end
// of the text included, is a fatal stop.
uint8_t read_hex_byte(hex_text& text);

}  // namespace mendle
