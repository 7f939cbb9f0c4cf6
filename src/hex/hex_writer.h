// Intel HEX records as text, for the programs that write patches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/record_size.h"

namespace mendle {

// Room for the longest record's line.
inline constexpr size_t hex_record_room = 1 + 2 * (4 + most_record_bytes + 1) + 1;

// One record with its checksum and a line feed, in line (hex_record_room
// bytes); returns its length.
size_t format_hex_record(char* line, uint16_t address, const unsigned char* data, size_t count, unsigned type = 0);

// The same, appended to text.
void append_hex_record(std::string& text, uint16_t address, const unsigned char* data, size_t count,
                       unsigned type = 0);

// The extended linear address record that sets the upper word.
void append_upper_word(std::string& text, uint16_t upper);

inline constexpr char end_record_text[] = ":00000001FF\n";

}  // namespace mendle
