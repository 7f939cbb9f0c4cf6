// Rules of Spectrum .TAP blocks and their headers, over bytes, and the
// listing of a header on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/load_range.h"

namespace mendle {

inline constexpr size_t tape_header_size = 19;  // flag, type, name, parameters, checksum

inline uint16_t tape_word(unsigned char first, unsigned char second)
{
    return static_cast<uint16_t>(first + 256 * second);
}

// A header block whose type is Bytes: the block after it is patched.
bool is_bytes_header(const unsigned char* block);


// Bytes 14-15 of a header: where its block loads.
inline uint16_t header_start(const unsigned char* block)
{
    return tape_word(block[14], block[15]);
}

inline load_range header_range(const unsigned char* block)
{
    return {header_start(block), tape_word(block[12], block[13])};
}

// The rule of -file:, for mendle and mendle-diff alike: the header's name
// (10 bytes, trailing spaces dropped) is name, letter case ignored.
bool header_named(const unsigned char* block, const char* name);

// The name as -file: takes it: the ten bytes, trailing spaces dropped.
std::string header_name(const unsigned char* block);

// Whether the header picks the code block behind it: the first Bytes
// header, or with a name (-file:) the first of that name. (-find places
// each record by its address instead, with range_holds.)
bool header_selects(const unsigned char* block, const char* name);

// The header listing on standard error, if the block has one.
void list_header(const unsigned char* block);

// The listing line for a header block ("Program: name      \n" and the
// like), or 0 for blocks that are not listed. line holds 32 bytes.
size_t header_listing(const unsigned char* block, char* line);

}  // namespace mendle
