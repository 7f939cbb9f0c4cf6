// The "Made for" lines a patch carries before its first record, one for
// each part of the image it reaches, so that a patch applied to another
// release of a game is refused and one applied already is told:
//
//   Made for <part>, <length> bytes, CRC-32 <original>, patched <patched>
//
// A part is "the image", "tape block <n> "<name>"", "RAM bank <n>" or
// "the file "<name>"". The line holds no ':', the record mark, so every
// reader that skips text between records reads the patch as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mendle {

struct made_for_line {
    std::string part;
    uint32_t length = 0;
    uint32_t original_crc = 0;
    uint32_t patched_crc = 0;

    bool operator==(const made_for_line&) const = default;
};

// The parts, as the lines name them; a name in double quotes, with \xNN
// for a byte that is not printable and for '"', '\' and ':'.
std::string image_part();
std::string tape_block_part(unsigned number, std::string_view name);
std::string ram_bank_part(unsigned bank);
std::string file_part(std::string_view name);

// The line, its line feed included.
std::string made_for_text(const made_for_line& line);

// One line of the text before the first record, its line feed and any
// carriage return left off: true with the fields when it is such a line
// and names one of the four parts; anything else is text, skipped.
bool read_made_for(std::string_view text, made_for_line& line);

// Every "Made for" line of the text before a patch's first record.
std::vector<made_for_line> made_for_lines(std::string_view preamble);

}  // namespace mendle
