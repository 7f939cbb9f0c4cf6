#include "image/checksum_tracker.h"

#include <cstdint>

namespace mendle {

void arm_tracker(tape_tracker& tracker, uint32_t block_length)
{
    tracker.tape_remaining = block_length;
    tracker.tape_armed = block_length >= 2;
    tracker.tape_sum = 0;
}

size_t bytes_before_checksum(const tape_tracker& tracker)
{
    if (!tracker.tape_armed)
        return SIZE_MAX;
    return tracker.tape_remaining - 1u;
}

bool track_bytes(tape_tracker& tracker, const unsigned char* bytes, size_t count)
{
    // Only the armed block's bytes can reach the written checksum, so the
    // sum is kept from arming until the checksum is written and no longer.
    if (!tracker.tape_armed)
        return false;
    uint8_t sum = tracker.tape_sum;
    for (size_t i = 0; i < count; ++i)
        sum ^= bytes[i];
    tracker.tape_sum = sum;
    tracker.tape_remaining = static_cast<uint32_t>(tracker.tape_remaining - count);
    if (tracker.tape_remaining != 1)
        return false;
    tracker.tape_armed = false;
    return true;
}

}  // namespace mendle
