// Finds where two byte runs first differ: memcmp over blocks while they
// are equal, then eight bytes at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mendle {

inline uint64_t word_difference(const unsigned char* a, const unsigned char* b)
{
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x ^ y;
}

// Eight bytes at a time, four words a step, the first differing byte
// found in its word.
inline size_t first_mismatch_in_words(const unsigned char* a, const unsigned char* b, size_t count)
{
    size_t at = 0;
    while (at + 32 <= count && (word_difference(a + at, b + at) | word_difference(a + at + 8, b + at + 8) |
                                word_difference(a + at + 16, b + at + 16) |
                                word_difference(a + at + 24, b + at + 24)) == 0)
        at += 32;
    for (; at + 8 <= count; at += 8) {
        if (uint64_t differing = word_difference(a + at, b + at)) {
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

// The index of the first byte where a and b differ, or count. Short
// blocks first, as the next difference is often near; long ones once it
// is not.
inline size_t first_mismatch(const unsigned char* a, const unsigned char* b, size_t count)
{
    constexpr size_t near = 256, far = 4096, near_blocks = 16;
    size_t at = 0;
    for (size_t i = 0; i < near_blocks && at + near <= count; ++i, at += near)
        if (std::memcmp(a + at, b + at, near) != 0)
            return at + first_mismatch_in_words(a + at, b + at, near);
    while (at + far <= count && std::memcmp(a + at, b + at, far) == 0)
        at += far;
    while (at + near <= count && std::memcmp(a + at, b + at, near) == 0)
        at += near;
    return at + first_mismatch_in_words(a + at, b + at, count - at);
}

}  // namespace mendle
