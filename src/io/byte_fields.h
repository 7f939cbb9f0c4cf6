// The fields of a file held in memory, little-endian as the 8-bit formats
// store them. The _at readers are for bytes the caller knows are there;
// the _or_zero ones read a field a damaged file may lack as 0, for
// formats whose rules judge the value later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mendle {

inline unsigned byte_at(const std::string& bytes, size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

inline uint16_t word_at(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>(byte_at(bytes, at) | byte_at(bytes, at + 1) << 8);
}

inline uint32_t word32_at(const std::string& bytes, size_t at)
{
    return word_at(bytes, at) | uint32_t{word_at(bytes, at + 2)} << 16;
}

inline unsigned byte_or_zero(const std::string& bytes, size_t at)
{
    return at < bytes.size() ? byte_at(bytes, at) : 0;
}

inline uint16_t word_or_zero(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>(byte_or_zero(bytes, at) | byte_or_zero(bytes, at + 1) << 8);
}

}  // namespace mendle
