#include "hex/hex_text.h"

#include <array>

#include "run/fatal_stop.h"

namespace mendle {

// The value of each byte as an upper-case hex digit, or -1.
static constexpr std::array<signed char, 256> digit_values = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = -1;
    for (int c = '0'; c <= '9'; ++c)
        values[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        values[c] = static_cast<signed char>(c - 'A' + 10);
    return values;
}();

static unsigned read_hex_digit(hex_text& text)
{
    int c = next_text_char(text);
    int value = c == end_of_text ? -1 : digit_values[static_cast<unsigned char>(c)];
    if (value < 0)  // the end of the text shows as the byte 0xFF, which scripts may match
        stop_run(2, "Funny hex letter %c\n", c == end_of_text ? 0xFF : c);
    return static_cast<unsigned>(value);
}

uint8_t read_hex_byte(hex_text& text)
{
    unsigned value;
    input_stream& in = *text.source;
    int high, low;
    // Two digits side by side in the buffer need none of the text rules:
    // a carriage return, 0x1A or anything else falls to the slow path.
    if (!text.ended && in.end - in.next >= 2 && (high = digit_values[in.next[0]]) >= 0 &&
        (low = digit_values[in.next[1]]) >= 0) {
        in.next += 2;
        value = static_cast<unsigned>(high * 16 + low);
    } else {
        unsigned first = read_hex_digit(text);
        value = first * 16 + read_hex_digit(text);
    }
    text.record_sum = static_cast<uint8_t>(text.record_sum + value);
    return static_cast<uint8_t>(value);
}

}  // namespace mendle
