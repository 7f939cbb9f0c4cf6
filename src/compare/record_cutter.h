// Cuts the differences between two images into Intel HEX records, fed
// one reachable byte at a time in stream order, as mendle will meet them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/streams.h"
#include "text/record_size.h"

namespace mendle {

struct record_cutter {
    output_stream* out = nullptr;
    unsigned most_bytes = 16;  // -l
    uint16_t base = 0x8000;    // the address of reachable byte 0
    uint64_t index = 0;        // of the next reachable byte
    // the open record: bytes from start, the last few perhaps unchanged
    bool open = false;
    uint64_t start = 0;
    uint64_t last_difference = 0;
    uint64_t last_allowed = 0;  // the furthest it may reach: -l bytes, or the wrap
    size_t held = 0;
    unsigned char bytes[most_record_bytes];
    // the bytes at 0xFFFF passed in the gap since the last record: each
    // becomes a record of its own if a later record comes, carrying
    // mendle's position across the wrap
    std::string carriers;
    // The bank space: index 0 is linear address bank_space_start, and a record
    // whose upper word is new gets a type 4 record first; nothing wraps.
    bool extended = false;
    uint32_t upper_written = 0;
    // -find over a whole tape: each record goes to its own block by its
    // address, so nothing is carried across the wrap
    bool carries_wrap = true;
    uint64_t differences = 0;  // bytes noted as differing so far
};

// From here on the bytes of another block, reachable byte 0 at base:
// the open record is closed.
void start_block_at(record_cutter& cutter, uint16_t base);

// From here on the bank space: the open record is closed and nothing is
// carried across the wrap any more.
void start_bank_space(record_cutter& cutter);

// Passes count reachable bytes that hold no difference and that no
// record may take in.
void skip_bytes(record_cutter& cutter, uint64_t count);

// Writes the open record, if there is one: no later byte joins it.
inline void finish_open_record(record_cutter& cutter)
{
    skip_bytes(cutter, 0);
}

// The next reachable byte: its value in the modified image, and whether
// the patch must give it.
void note_byte(record_cutter& cutter, unsigned char value, bool differs);

// count reachable bytes that the patch must give, one after another.
void note_differences(record_cutter& cutter, const unsigned char* values, size_t count);

// count reachable bytes that need no record.
void note_equal_bytes(record_cutter& cutter, const unsigned char* values, size_t count);

// Hex text out, or "Error writing hex file.", status 3.
void put_hex_text(output_stream& out, std::string_view text);

// Writes the last record and the end record.
void finish_records(record_cutter& cutter);

}  // namespace mendle
