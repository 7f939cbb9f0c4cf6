// The countdown that finds a tape block's checksum as the stream passes
// it, and the running XOR that replaces it. Pure state; the image writer
// does the reading and writing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendle {

struct tape_tracker {
    uint32_t tape_remaining = 0;  // a .TZX block may be longer than 64 KiB
    bool tape_armed = false;
    uint8_t tape_sum = 0;
};

// Arms the tracker for a block of the given length word. The sum starts
// afresh here: a damaged block further up the tape must not leak into
// this block's checksum.
void arm_tracker(tape_tracker& tracker, uint32_t block_length);

// How many tracked bytes may pass before the checksum is due; a caller
// that copies spans cuts them here.
size_t bytes_before_checksum(const tape_tracker& tracker);

// Folds in and counts bytes; count is at most bytes_before_checksum().
// True when the last of them was the block's last data byte: the caller
// drops the old checksum byte, writes tape_sum, and the tracker is done.
bool track_bytes(tape_tracker& tracker, const unsigned char* bytes, size_t count);

}  // namespace mendle
