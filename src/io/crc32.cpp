#include "io/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace mendle {

namespace {

// Eight tables, so that eight bytes go through at a time.
using crc_tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr crc_tables make_tables()
{
    crc_tables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t t = 1; t < 8; ++t)
            tables[t][n] = tables[0][tables[t - 1][n] & 0xFF] ^ (tables[t - 1][n] >> 8);
    return tables;
}

constexpr crc_tables tables = make_tables();

}  // namespace

uint32_t crc32_update(uint32_t crc, const unsigned char* bytes, size_t count)
{
    uint32_t c = ~crc;
    size_t i = 0;
    for (; std::endian::native == std::endian::little && i + 8 <= count; i += 8) {
        uint32_t low, high;
        std::memcpy(&low, bytes + i, 4);  // little-endian, as the tables are laid out
        std::memcpy(&high, bytes + i + 4, 4);
        low ^= c;
        c = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
            tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
            tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
    }
    for (; i < count; ++i)
        c = tables[0][(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace mendle
