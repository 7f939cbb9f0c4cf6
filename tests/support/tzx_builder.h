// Builders for .TZX tape files in tests: the signature, then blocks by ID.
#pragma once

#include <string>

#include "support/tape_builder.h"

namespace test {

// Assembles tape files in memory as strings: the signature and version bytes 1 and 20 go in front
// of blocks the caller has already joined. A block gets its ID byte from tzx_block, which adds no
// length, so the builder for each ID writes its own length field. Header and data blocks are first
// made as .TAP blocks, then lose their length word and are wrapped again.
inline std::string tzx_file(const std::string& blocks)
{
    return std::string("ZXTape!\x1A\x01\x14") + blocks;
}

inline std::string tzx_block(unsigned id, const std::string& body)
{
    return std::string(1, static_cast<char>(id)) + body;
}

// Lowest byte first, so 1000 in two bytes is E8 03; higher bits that do not fit in size bytes are
// dropped.
inline std::string little_endian(uint64_t value, size_t size)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The content of a .TAP block (flag, data, checksum) from its builders.
inline std::string tap_content(const std::string& tap_block)
{
    // Skips the two-byte length word, as the .TZX block writes its own; substr throws if the
    // string is shorter than that.
    return tap_block.substr(2);
}

inline std::string tzx_standard(const std::string& content)
{
    return tzx_block(0x10, little_endian(1000, 2) + little_endian(content.size(), 2) + content);
}

inline std::string tzx_turbo(const std::string& content, unsigned used_bits = 8)
{
    std::string timing = little_endian(2168, 2) + little_endian(667, 2) + little_endian(735, 2) +
                         little_endian(855, 2) + little_endian(1710, 2) + little_endian(3223, 2);
    // The data length takes three bytes here, against two in the standard block.
    return tzx_block(0x11, timing + static_cast<char>(used_bits) + little_endian(1000, 2) +
                               little_endian(content.size(), 3) + content);
}

inline std::string tzx_pure_data(const std::string& content, unsigned used_bits = 8)
{
    return tzx_block(0x14, little_endian(855, 2) + little_endian(1710, 2) + static_cast<char>(used_bits) +
                               little_endian(1000, 2) + little_endian(content.size(), 3) + content);
}

// A header block and its data as standard speed blocks.
inline std::string tzx_header(uint8_t type, const std::string& name, unsigned length = 0,
                              unsigned first = 0x8000)
{
    return tzx_standard(tap_content(tape_header(type, name, length, first)));
}

inline std::string tzx_data(const bytes& data, uint8_t flag = 0xFF)
{
    return tzx_standard(tap_content(tape_block(flag, data)));
}

}  // namespace test
