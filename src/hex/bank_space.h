// The bank space: the linear addresses that type 4 records give the RAM
// banks of a 128K Spectrum, each bank its own 16 KiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendle {

inline constexpr size_t bank_size = 16384;
inline constexpr size_t bank_count = 8;
// Bank b from 0x100000 + b * 0x4000.
inline constexpr uint32_t bank_space_start = 0x100000;
inline constexpr uint32_t bank_space_end = bank_space_start + bank_count * bank_size;

inline constexpr uint32_t bank_address(size_t bank, uint32_t offset)
{
    return bank_space_start + static_cast<uint32_t>(bank * bank_size) + offset;
}

}  // namespace mendle
