#include "hex/hex_text.h"

#include "run/fatal_stop.h"

namespace mendle {

static unsigned read_hex_digit(hex_text& text)
{
    int c = next_text_char(text);
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    // The end of the text shows as the byte 0xFF, which scripts may match.
    stop_run(2, "Funny hex letter %c\n", c == end_of_text ? 0xFF : c);
}

uint8_t read_hex_byte(hex_text& text)
{
    unsigned high = read_hex_digit(text);
    unsigned low = read_hex_digit(text);
    uint8_t value = static_cast<uint8_t>(high * 16 + low);
    text.record_sum = static_cast<uint8_t>(text.record_sum + value);
    return value;
}

}  // namespace mendle
