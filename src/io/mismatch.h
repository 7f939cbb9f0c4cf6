// Finds where two byte runs first differ: memcmp over blocks while they
// are equal, then eight bytes at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mendle {

// The index of the first byte where a and b differ, or count.
inline size_t first_mismatch(const unsigned char* a, const unsigned char* b, size_t count)
{
    size_t at = 0;
    for (size_t block : {size_t{4096}, size_t{256}})
        while (at + block <= count && std::memcmp(a + at, b + at, block) == 0)
            at += block;
    for (; at + 8 <= count; at += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (uint64_t differing = x ^ y) {
            int bit = std::endian::native == std::endian::little ? std::countr_zero(differing)
                                                                  : std::countl_zero(differing);
            return at + static_cast<size_t>(bit) / 8;
        }
    }
    for (; at < count; ++at)
        if (a[at] != b[at])
            return at;
    return count;
}

}  // namespace mendle
