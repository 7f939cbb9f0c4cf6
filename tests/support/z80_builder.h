// Builders for .Z80 snapshots in tests: version 1 files, and version 2
// and 3 headers with pages in any order and form.
#pragma once

#include <string>
#include <vector>

#include "support/hex_builder.h"

namespace test {

// A plain but valid compressed form, unlike the one mendle writes: every
// 0xED as a run of one, all else as itself. A page kept in this form was
// copied, not compressed again.
inline std::string loose_compress(const std::string& data)
{
    std::string packed;
    for (char c : data)
        packed += c == '\xED' ? std::string("\xED\xED\x01\xED") : std::string(1, c);
    return packed;
}

// Decodes ED ED n b runs; for checking what mendle wrote.
inline std::string expand(const std::string& packed)
{
    std::string data;
    for (size_t i = 0; i < packed.size();) {
        if (i + 3 < packed.size() && packed[i] == '\xED' && packed[i + 1] == '\xED') {
            data.append(static_cast<unsigned char>(packed[i + 2]), packed[i + 3]);
            i += 4;
        } else {
            data += packed[i++];
        }
    }
    return data;
}

// 16 KiB of a pattern that does not compress, different for each seed.
inline std::string page_bytes(unsigned seed)
{
    std::string data(16384, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7 + seed * 31 + i / 256) & 0xFF);
    return data;
}

// A version 1 file: the 30-byte header (PC 0x8000), then 48 KiB of RAM,
// compressed (loosely) or not, and the end marker if asked.
inline std::string z80_version_1(const std::string& ram, bool compressed, bool end_marker = true)
{
    std::string header(30, '\0');
    header[6] = 0x00;
    header[7] = static_cast<char>(0x80);
    header[8] = static_cast<char>(0xFF);  // SP
    header[9] = static_cast<char>(0xFF);
    header[12] = compressed ? 0x20 : 0x00;
    if (!compressed)
        return header + ram;
    return header + loose_compress(ram) + (end_marker ? std::string("\0\xED\xED\0", 4) : "");
}

struct z80_page_part {
    unsigned number;
    std::string data;  // 16 KiB
    bool raw = false;  // stored as it is, length 0xFFFF
};

inline std::string z80_page_block(const z80_page_part& page)
{
    std::string stored = page.raw ? page.data : loose_compress(page.data);
    unsigned length = page.raw ? 0xFFFF : stored.size();
    return std::string{static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
                       static_cast<char>(page.number)} + stored;
}

// A version 2 (extra 23) or 3 (54 or 55) header for a machine, with the
// 128K paging byte and byte 37's flags; then the pages.
inline std::string z80_versioned(unsigned extra, unsigned machine, const std::vector<z80_page_part>& pages,
                                 unsigned port_7ffd = 0, unsigned flags_37 = 0, unsigned byte_86 = 0)
{
    std::string header(32 + extra, '\0');
    header[8] = static_cast<char>(0xFF);  // SP
    header[9] = static_cast<char>(0xFF);
    header[30] = static_cast<char>(extra);
    header[32] = 0x00;  // PC 0x8000
    header[33] = static_cast<char>(0x80);
    header[34] = static_cast<char>(machine);
    header[35] = static_cast<char>(port_7ffd);
    header[37] = static_cast<char>(flags_37);
    if (extra == 55)
        header[86] = static_cast<char>(byte_86);
    for (const z80_page_part& page : pages)
        header += z80_page_block(page);
    return header;
}

}  // namespace test
