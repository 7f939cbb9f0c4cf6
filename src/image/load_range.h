// Where a tape block or a disk file loads, and the one rule that puts a
// record in the first of them that holds its address: mendle and
// mendle-diff, tapes and disks alike.
#pragma once

#include <cstdint>

namespace mendle {

struct load_range {
    uint16_t start = 0;
    uint16_t length = 0;
};

// start <= address < start + length, and for a range that runs past
// 0xFFFF the part that wraps to 0x0000 too.
inline bool range_holds(const load_range& range, uint32_t address)
{
    uint32_t end = uint32_t{range.start} + range.length;
    return (range.start <= address && address < end) || (end > 0x10000 && address < end - 0x10000);
}

// A record's offset in what loads at range: wrapping as addresses do.
inline uint32_t offset_in(const load_range& range, uint16_t address)
{
    return static_cast<uint16_t>(address - range.start);
}

}  // namespace mendle
