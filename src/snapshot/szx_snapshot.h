// .SZX snapshots over a byte buffer: the header, the chunks in order, the
// RAM pages (RAMP chunks, zlib-compressed or raw) and the paging (SPCR).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "snapshot/snapshot_ram.h"

namespace mendle {

inline constexpr size_t szx_largest_file = size_t{16} << 20;
inline constexpr size_t szx_header_size = 8;
inline constexpr size_t szx_chunk_head_size = 8;  // ID, then the size of the data after it

struct szx_chunk {
    size_t at;    // its head in the file
    uint32_t size;
    bool ramp;
};

struct szx_page {
    size_t chunk;      // index into chunks
    unsigned number;
    uint16_t flags;    // bit 0: compressed
    std::string bytes; // inflated
};

struct szx_snapshot {
    std::vector<szx_chunk> chunks;
    std::vector<szx_page> pages;  // in file order
    bool any_compressed = false;  // changed pages stay raw when no page was compressed
    bool banks_128k = false;      // a 128K-class machine: pages 0-7
    bool only_16k = false;
    std::vector<int> shown;       // the banks seen at 0x4000, 0x8000 and 0xC000
};

// Reads the layout of file, or stops the run on a fault: the header, the
// walk of the chunks, the paging, then each page in file order.
szx_snapshot read_szx(const std::string& file);

// The banks the file holds and the paging's view of them, moved out of
// the snapshot's pages (write_szx takes them from the RAM); pages that
// are not the machine's RAM are not among them and keep their bytes.
snapshot_ram szx_ram(szx_snapshot& snapshot);

// The file with every chunk as it was but the pages that changed,
// compressed again (checked by inflating them) or stored raw.
std::string write_szx(const szx_snapshot& snapshot, const std::string& file, const snapshot_ram& ram);

}  // namespace mendle
