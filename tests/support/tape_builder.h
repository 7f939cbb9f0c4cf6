// Builders for Spectrum .TAP images in tests.
#pragma once

#include <cstdint>
#include <string>

#include "support/hex_builder.h"

namespace test {

inline std::string tape_word(unsigned value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// length word, flag, data, XOR checksum
inline std::string tape_block(uint8_t flag, const bytes& data)
{
    uint8_t sum = flag;
    for (uint8_t byte : data)
        sum ^= byte;
    return tape_word(data.size() + 2) + static_cast<char>(flag) + as_string(data) +
           static_cast<char>(sum);
}

// A header block: type (0 program, 1 and 2 array, 3 bytes), a name padded
// to ten columns, then the data length and two parameters.
inline std::string tape_header(uint8_t type, const std::string& name, unsigned length = 0,
                               unsigned first = 0x8000, unsigned second = 0x8000)
{
    bytes data{type};
    std::string padded = (name + std::string(10, ' ')).substr(0, 10);
    data.insert(data.end(), padded.begin(), padded.end());
    for (unsigned word : {length, first, second}) {
        data.push_back(static_cast<uint8_t>(word));
        data.push_back(static_cast<uint8_t>(word >> 8));
    }
    return tape_block(0x00, data);
}

// Every block's flag and data XOR to its checksum, and the blocks fill
// the tape exactly.
inline bool tape_checksums_valid(const std::string& tape)
{
    size_t at = 0;
    while (at < tape.size()) {
        if (at + 2 > tape.size())
            return false;
        size_t length = static_cast<uint8_t>(tape[at]) + 256u * static_cast<uint8_t>(tape[at + 1]);
        at += 2;
        if (length < 2 || at + length > tape.size())
            return false;
        uint8_t sum = 0;
        for (size_t i = 0; i < length; ++i)
            sum ^= static_cast<uint8_t>(tape[at + i]);
        if (sum != 0)
            return false;
        at += length;
    }
    return true;
}

}  // namespace test
