#include "hex/hex_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "io/fatal_stop.h"

namespace mendle {

// The value of each byte as an upper-case hex digit, or -1.
static constexpr std::array<signed char, 256> hex_digit_values = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = -1;
    for (int c = '0'; c <= '9'; ++c)
        values[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        values[c] = static_cast<signed char>(c - 'A' + 10);
    return values;
}();

static constexpr int end_of_text = -1;

// The next character under the text rules: carriage returns are dropped
// and a 0x1A byte ends the text for good.
static int next_text_char(hex_text& text)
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

static unsigned read_hex_digit(hex_text& text)
{
    int c = next_text_char(text);
    int value = c == end_of_text ? -1 : hex_digit_values[static_cast<unsigned char>(c)];
    if (value < 0)  // the end of the text shows as the byte 0xFF, which scripts may match
        stop_run(exit_status::bad_hex, "Funny hex letter %c\n", c == end_of_text ? 0xFF : c);
    return static_cast<unsigned>(value);
}

// The bytes a skip passes over, for a caller that keeps them.
static void keep_skipped(skipped_text* skipped, byte_span bytes)
{
    if (!skipped)
        return;
    size_t room = skipped_text::most_kept - skipped->kept.size();
    skipped->kept.append(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), room));
    skipped->count += bytes.size();
}

bool skip_past_record_mark(hex_text& text, skipped_text* skipped)
{
    input_stream& in = *text.source;
    if (text.mark_taken) {
        text.mark_taken = false;
        return true;
    }
    if (text.decoded) {  // the mark stands right after the record before
        int c = text.ended ? end_of_text : read_input_byte(in);
        text.ended = c != ':';
        return c == ':';
    }
    while (!text.ended) {
        // Only ':' and 0x1A mean anything here; carriage returns and the
        // rest are passed over alike.
        byte_span bytes = buffered_input(in);
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == ':' || bytes[i] == 0x1A) {
                keep_skipped(skipped, bytes.first(i));
                if (skipped)
                    skipped->count += 1;  // the ':' or 0x1A itself, taken too
                consume_input(in, i + 1);
                if (bytes[i] == ':')
                    return true;
                text.ended = true;
                return false;
            }
        }
        keep_skipped(skipped, bytes);
        consume_input(in, bytes.size());
        if (!refill_input(in))
            text.ended = true;
    }
    return false;
}

// The bytes as they stand, each added to the sum.
static size_t read_decoded_run(hex_text& text, unsigned char* bytes, size_t count)
{
    const unsigned char* next = buffered_input(*text.source).data();
    std::memcpy(bytes, next, count);
    unsigned sum = text.record_sum;
    for (size_t i = 0; i < count; ++i)
        sum += next[i];
    text.record_sum = static_cast<uint8_t>(sum);
    consume_input(*text.source, count);
    return count;
}

size_t read_hex_run(hex_text& text, unsigned char* bytes, size_t count)
{
    if (text.ended)
        return 0;
    input_stream& in = *text.source;
    byte_span buffered = buffered_input(in);
    if (text.decoded)
        return read_decoded_run(text, bytes, std::min(count, buffered.size()));
    const unsigned char* next = buffered.data();
    size_t pairs = buffered.size() / 2;
    if (count > pairs)
        count = pairs;
    uint8_t sum = text.record_sum;
    size_t done = 0;
    for (; done < count; ++done, next += 2) {
        int high = hex_digit_values[next[0]];
        int low = hex_digit_values[next[1]];
        if ((high | low) < 0)
            break;
        bytes[done] = static_cast<unsigned char>(high * 16 + low);
        sum = static_cast<uint8_t>(sum + bytes[done]);
    }
    consume_input(in, 2 * done);
    text.record_sum = sum;
    return done;
}

uint8_t read_hex_byte(hex_text& text)
{
    unsigned char value;
    if (read_hex_run(text, &value, 1) == 1)
        return value;
    if (text.decoded) {
        int c = text.ended ? end_of_text : read_input_byte(*text.source);
        if (c == end_of_text)
            stop_run(exit_status::bad_hex, "Funny hex letter %c\n", 0xFF);
        text.record_sum = static_cast<uint8_t>(text.record_sum + c);
        return static_cast<uint8_t>(c);
    }
    // through the text rules, one character at a time
    unsigned high = read_hex_digit(text);
    value = static_cast<unsigned char>(high * 16 + read_hex_digit(text));
    text.record_sum = static_cast<uint8_t>(text.record_sum + value);
    return value;
}

}  // namespace mendle
