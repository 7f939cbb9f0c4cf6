// Bytes as two upper-case hex digits, from a table: for the hot loops
// that write records and listings.
#pragma once

#include <array>
#include <cstring>

namespace mendle {

inline constexpr std::array<char, 512> hex_pairs = [] {
    std::array<char, 512> pairs{};
    const char digits[] = "0123456789ABCDEF";
    for (unsigned value = 0; value < 256; ++value) {
        pairs[2 * value] = digits[value >> 4];
        pairs[2 * value + 1] = digits[value & 15];
    }
    return pairs;
}();

// The low byte of value as two digits at at; returns the place after them.
inline char* put_hex_pair(char* at, unsigned value)
{
    std::memcpy(at, &hex_pairs[2 * (value & 0xFF)], 2);
    return at + 2;
}

}  // namespace mendle
