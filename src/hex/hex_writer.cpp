/*
 * Builds Intel HEX lines in a caller's buffer or at the end of a string. The append functions go
 * through format_hex_record, which sums the bytes as it writes their digits.
 */
#include "hex/hex_writer.h"

#include "text/hex_digits.h"

namespace mendle {

size_t format_hex_record(char* line, uint16_t address, const unsigned char* data, size_t count, unsigned type)
{
    size_t at = 0;
    unsigned sum = 0;
    auto put_pair = [&](unsigned value) {
        std::memcpy(line + at, &hex_pairs[2 * (value & 0xFF)], 2);
        at += 2;
        sum += value;
    };
    line[at++] = ':';
    put_pair(static_cast<unsigned>(count));
    put_pair(address >> 8);
    put_pair(address & 0xFF);
    put_pair(type);
    for (size_t i = 0; i < count; ++i)
        put_pair(data[i]);
    // The checksum brings the record's bytes to 0 modulo 256: an upper word of 0x0010 sums to 02 +
    // 04 + 10 = 0x16, so EA is written. The outer mask turns 0x100 into 0 when the sum is already
    // 0.
    put_pair((0x100 - (sum & 0xFF)) & 0xFF);
    line[at++] = '\n';
    return at;
}

void append_hex_record(std::string& text, uint16_t address, const unsigned char* data, size_t count, unsigned type)
{
    char line[hex_record_room];
    text.append(line, format_hex_record(line, address, data, count, type));
}

void append_upper_word(std::string& text, uint16_t upper)
{
    const unsigned char value[2] = {static_cast<unsigned char>(upper >> 8), static_cast<unsigned char>(upper)};
    append_hex_record(text, 0, value, 2, 4);
}

}  // namespace mendle
