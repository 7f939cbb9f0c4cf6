// -find on a tape: the hex text read whole first, and each record put in
// the first code block, in tape order, whose header's load range holds
// its first address; a later block that loads a placed record's address
// is warned of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hex/record_reader.h"
#include "image/byte_listing.h"
#include "tape/tape_walk.h"

namespace mendle {

// A record of a -find patch, read ahead with the whole hex text.
struct held_record {
    long line;
    uint16_t address;
    std::string data;
};

constexpr size_t largest_hex_for_find = size_t{16} << 20;

// Every record, read and checked before any tape byte is written: more
// than largest_hex_for_find of text is "Hex file too large for -find",
// status 1.
std::vector<held_record> read_every_record(hex_reader& reader);

// The walk from the tape's first header on, the records merged into their
// blocks, the rest copied; a record no block holds is "No code block loads
// at %x", status 1, once the tape is written.
// With a release check, each block a record goes to is counted for it.
void patch_found_blocks(const std::vector<held_record>& records, tape_walk& walk, byte_listing* listing,
                        struct release_check* release = nullptr);

}  // namespace mendle
