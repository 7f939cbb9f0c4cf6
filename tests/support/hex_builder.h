// Builders for Intel HEX text in tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test {

using bytes = std::vector<uint8_t>;

inline std::string hex_pair(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// One record with its checksum and a line feed.
inline std::string hex_record(unsigned address, const bytes& data, unsigned type = 0)
{
    unsigned sum = data.size() + (address >> 8) + (address & 0xFF) + type;
    std::string text(1, ':');
    text += hex_pair(data.size()) + hex_pair(address >> 8) + hex_pair(address) + hex_pair(type);
    for (uint8_t byte : data) {
        text += hex_pair(byte);
        sum += byte;
    }
    return text + hex_pair(0x100 - (sum & 0xFF)) + "\n";
}

inline std::string end_record()
{
    return ":00000001FF\n";
}

inline std::string as_string(const bytes& data)
{
    return std::string(data.begin(), data.end());
}

// count bytes counting up from first, wrapping at 256
inline bytes counting(size_t count, uint8_t first = 0)
{
    bytes data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<uint8_t>(first + i);
    return data;
}

}  // namespace test
