// 128K .SNA snapshots over a byte buffer: the header, the 48 KiB the
// paging shows, the paging bytes, then the other banks.
#pragma once

#include <cstddef>
#include <string>

#include "snapshot/snapshot_ram.h"

namespace mendle {

inline constexpr size_t sna_header_size = 27;
inline constexpr size_t sna_48k_size = sna_header_size + 3 * bank_size;      // 49179: a 48K file
inline constexpr size_t sna_paging_at = sna_48k_size + 2;                    // after PC: port 0x7FFD's last value
inline constexpr size_t sna_banks_at = sna_48k_size + 4;                     // after the TR-DOS flag
inline constexpr size_t sna_128k_size = sna_banks_at + 5 * bank_size;        // 131103
inline constexpr size_t sna_128k_long_size = sna_banks_at + 6 * bank_size;   // 147487: bank 5 or 2 at 0xC000
inline constexpr uint16_t sna_base = 0x4000 - sna_header_size;              // 0x3FE5

// True for 131103 bytes whose paged bank is not 5 or 2, and for 147487
// bytes whose paged bank is one of them; any other file is read as a
// 48K one is, as plain bytes.
bool is_128k_sna(const std::string& file);

// The header and the view from 0x3FE5 as the file holds them, and the
// eight banks (those at 0x4000, 0x8000 and 0xC000 from the view).
snapshot_ram sna_ram(const std::string& file);

// The file with the patched view and banks in place.
std::string write_sna(const std::string& file, const snapshot_ram& ram);

// A bank shown twice (5 or 2, paged at 0xC000 too) whose two copies the
// modified file holds differently where a patch would change them: mendle
// would make them one. The offset of the first such byte, or npos.
size_t copies_made_one(const std::string& original, const std::string& modified);

// The same size and the same PC, paging and TR-DOS bytes.
bool same_sna_outside_ram(const std::string& a, const std::string& b);

}  // namespace mendle
