#include "image/checksum_tracker.h"

#include <cstdint>

namespace mendle {

void start_block(checksum_tracker& tracker, uint32_t block_length)
{
    tracker.block_bytes_left = block_length;
    tracker.counting = block_length >= 2;
    tracker.sum = 0;
}

size_t bytes_before_checksum(const checksum_tracker& tracker)
{
    if (!tracker.counting)
        return SIZE_MAX;
    return tracker.block_bytes_left - 1u;
}

bool track_bytes(checksum_tracker& tracker, const unsigned char* bytes, size_t count)
{
    // Only the counted block's bytes can reach the written checksum, so
    // the sum is kept from its length until the checksum and no longer.
    if (!tracker.counting)
        return false;
    uint8_t sum = tracker.sum;
    for (size_t i = 0; i < count; ++i)
        sum ^= bytes[i];
    tracker.sum = sum;
    tracker.block_bytes_left = static_cast<uint32_t>(tracker.block_bytes_left - count);
    if (tracker.block_bytes_left != 1)
        return false;
    tracker.counting = false;
    return true;
}

}  // namespace mendle
