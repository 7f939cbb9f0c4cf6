// The countdown that finds a tape block's checksum as the stream passes
// it, and the running XOR that replaces it. Pure state; the image writer
// does the reading and writing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendle {

struct checksum_tracker {
    uint32_t block_bytes_left = 0;  // a .TZX block may be longer than 64 KiB
    bool counting = false;          // from the code block's length until its checksum
    uint8_t sum = 0;                // XOR of the block's bytes so far
};

// Starts counting a block of the given length word. The sum starts
// afresh here: a damaged block further up the tape must not leak into
// this block's checksum.
void start_block(checksum_tracker& tracker, uint32_t block_length);

// How many tracked bytes may pass before the checksum is due; a caller
// that copies spans cuts them here.
size_t bytes_before_checksum(const checksum_tracker& tracker);

// Folds in and counts bytes; count is at most bytes_before_checksum().
// True when the last of them was the block's last data byte: the caller
// drops the old checksum byte, writes sum, and the tracker is done.
bool track_bytes(checksum_tracker& tracker, const unsigned char* bytes, size_t count);

}  // namespace mendle
