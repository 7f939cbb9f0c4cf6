// CRC-32 as zlib's crc32 computes it (the reflected polynomial 0xEDB88320,
// the register inverted before and after): what a patch's "Made for" line
// carries of each part it reaches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendle {

// The CRC of the bytes that came before (0 for none) carried on over count more.
uint32_t crc32_update(uint32_t crc, const unsigned char* bytes, size_t count);

}  // namespace mendle
