// The RAM of a 128K-class or 48K snapshot as a patch sees it: the eight
// 16 KiB banks the snapshot holds, and the view of them from 0x4000 that
// its paging shows (for a .SNA file, its header first).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hex/bank_space.h"
#include "io/crc32.h"

namespace mendle {

struct snapshot_ram {
    std::array<std::string, bank_count> banks;  // each 16 KiB, or empty where the snapshot holds none
    std::vector<int> shown;                     // the banks seen at 0x4000, 0x8000 and 0xC000
    uint16_t visible_base = 0x4000;             // the address of visible's first byte
    // The view a plain record patches, from visible_base: prefix_size
    // bytes of header (a .SNA file's), then a copy of each shown bank as
    // the file holds it (zeros for one it does not hold).
    std::string visible;
    size_t prefix_size = 0;
    std::array<bool, bank_count> changed{};  // set by the merge: the bank's bytes are not as they were
};

// A held bank's CRC-32, as a "Made for" line gives it.
inline uint32_t bank_crc(const snapshot_ram& ram, size_t bank)
{
    const std::string& bytes = ram.banks[bank];
    return crc32_update(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The view of shown banks, with no prefix.
inline std::string view_of_banks(const snapshot_ram& ram)
{
    std::string view;
    for (int bank : ram.shown)
        view += ram.banks[static_cast<size_t>(bank)].empty() ? std::string(bank_size, '\0')
                                                             : ram.banks[static_cast<size_t>(bank)];
    return view;
}

// The same banks held, each by both or by neither.
inline bool same_banks_held(const snapshot_ram& a, const snapshot_ram& b)
{
    for (size_t bank = 0; bank < bank_count; ++bank)
        if (a.banks[bank].empty() != b.banks[bank].empty())
            return false;
    return true;
}

// The RAM a patch would leave: the original's, with the modified banks
// and their view through the original's paging, marked changed where
// they differ. The banks held must be the same.
inline snapshot_ram ram_made_like(const snapshot_ram& original, const snapshot_ram& modified)
{
    snapshot_ram ram = original;
    for (size_t bank = 0; bank < bank_count; ++bank) {
        ram.changed[bank] = ram.banks[bank] != modified.banks[bank];
        ram.banks[bank] = modified.banks[bank];
    }
    ram.visible = original.visible.substr(0, original.prefix_size) + view_of_banks(ram);
    return ram;
}

}  // namespace mendle
