// .Z80 snapshots over a byte buffer: the layout of the file, the RAM seen
// at 0x4000 under its paging, and the file again around changed RAM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "snapshot/snapshot_ram.h"

namespace mendle {

inline constexpr size_t z80_largest_file = 1 << 20;

struct z80_page {
    size_t at;             // its 3-byte header in the file
    size_t stored;         // the bytes after that header
    bool raw;              // length 0xFFFF: stored as it is
    unsigned number;
    std::string contents;  // 16384 bytes decoded (version 1: 49152)
};

struct z80_snapshot {
    int version = 1;
    size_t header_size = 30;  // with the extra header of versions 2 and 3
    // version 1: the RAM's form
    bool compressed = false;
    bool end_marker = false;
    std::vector<z80_page> pages;  // version 1: one page of 48 KiB, banks 5, 2 and 0
    bool banks_128k = false;      // page p is bank p - 3; else pages 8, 4, 5 are banks 5, 2, 0
    bool only_16k = false;        // a 48K-class machine with bank 5 alone
    std::vector<int> shown;       // the banks seen at 0x4000, 0x8000 and 0xC000
};

// Reads the layout of file, every page decoded, or stops the run on a
// fault, in file order. A RAM bank may be missing, but not twice.
z80_snapshot read_z80(const std::string& file);

// The RAM bank a page holds, or -1 for a page that is not RAM.
int bank_of_page(const z80_snapshot& snapshot, unsigned page);

// The banks the file holds and the paging's view of them, moved out of
// the snapshot's pages (write_z80 takes them from the RAM; only pages
// that are not RAM keep their bytes).
snapshot_ram z80_ram(z80_snapshot& snapshot);

// The file with the patched banks in it, each part kept in its own form.
std::string write_z80(const z80_snapshot& snapshot, const std::string& file, const snapshot_ram& ram);

}  // namespace mendle
