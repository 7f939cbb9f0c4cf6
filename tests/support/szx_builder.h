// Builders for .SZX snapshots in tests: the header, chunks, RAM pages
// raw or compressed by the program's own zlib call.
#pragma once

#include <cstdint>
#include <string>

#include "snapshot/szx_zlib.h"

namespace test {

inline std::string szx_word32(uint32_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(value >> shift & 0xFF);
    return bytes;
}

inline std::string szx_chunk(const std::string& id, const std::string& data)
{
    return id + szx_word32(static_cast<uint32_t>(data.size())) + data;
}

// A RAMP chunk: flags (bit 0 when compressed), the page, its bytes.
inline std::string szx_ramp(unsigned page, const std::string& bytes, bool compressed, unsigned other_flags = 0)
{
    std::string stored = compressed ? mendle::deflate_best(bytes) : bytes;
    unsigned flags = other_flags | (compressed ? 1 : 0);
    return szx_chunk("RAMP", std::string{static_cast<char>(flags & 0xFF), static_cast<char>(flags >> 8),
                                         static_cast<char>(page)} + stored);
}

// The paging chunk: border, 0x7FFD, 0x1FFD, 0xFE, four reserved bytes.
inline std::string szx_spcr(unsigned port_7ffd, unsigned port_1ffd = 0)
{
    return szx_chunk("SPCR", std::string{0, static_cast<char>(port_7ffd), static_cast<char>(port_1ffd), 0, 0, 0, 0, 0});
}

inline std::string szx_file(unsigned machine, const std::string& chunks, unsigned major = 1)
{
    return std::string("ZXST") + static_cast<char>(major) + '\4' + static_cast<char>(machine) + '\0' + chunks;
}

}  // namespace test
