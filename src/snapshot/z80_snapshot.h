// .Z80 snapshots over a byte buffer: the layout of the file, the RAM seen
// at 0x4000 under its paging, and the file again around changed RAM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mendle {

inline constexpr size_t z80_page_size = 16384;
inline constexpr size_t z80_largest_file = 1 << 20;

struct z80_page {
    size_t at;             // its 3-byte header in the file
    size_t stored;         // the bytes after that header
    bool raw;              // length 0xFFFF: stored as it is
    unsigned number;
    std::string contents;  // 16384 bytes decoded, for pages the RAM shows; else empty
};

struct z80_snapshot {
    int version = 1;
    size_t header_size = 30;  // with the extra header of versions 2 and 3
    // version 1: the RAM's form
    bool compressed = false;
    bool end_marker = false;
    std::vector<z80_page> pages;  // version 1: one page of 48 KiB
    // the pages seen at 0x4000, 0x8000 and 0xC000, as indexes into pages;
    // one for a 16K machine
    std::vector<size_t> visible;
};

// Reads the layout of file, or stops the run on a fault, in file order.
// With keep_all every page's bytes are kept, not only those the RAM shows.
z80_snapshot read_z80(const std::string& file, bool keep_all = false);

// The same headers, and the same pages outside the RAM (compared by
// their bytes, in any order and form); both read with keep_all.
bool same_outside_ram(const z80_snapshot& a, const std::string& a_file, const z80_snapshot& b,
                      const std::string& b_file);

// The RAM from 0x4000 up: 48 KiB, or 16 KiB on a 16K machine.
std::string visible_ram(const z80_snapshot& snapshot);

// The file with the patched RAM in it, each part kept in its own form.
std::string write_z80(const z80_snapshot& snapshot, const std::string& file, const std::string& ram);

}  // namespace mendle
