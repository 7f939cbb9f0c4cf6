/*
 * Works on a 128K .SNA file as one flat buffer, finding each bank by offset and keeping no state
 * of its own. The paging byte decides the layout: which bank sits in the third slot, which file
 * size fits, and which banks follow the paging bytes. Reading and writing go through the same walk
 * over those following banks, so the two agree on offsets. is_128k_sna has to accept a file first,
 * since the other functions rely on the sizes it allows.
 */
#include "snapshot/sna_snapshot.h"

#include <algorithm>

namespace mendle {

static size_t paged_bank(const std::string& file)
{
    return static_cast<unsigned char>(file[sna_paging_at]) & 7u;
}

static bool shows_twice(size_t bank)
{
    return bank == 5 || bank == 2;
}

bool is_128k_sna(const std::string& file)
{
    if (file.size() == sna_128k_size)
        return !shows_twice(paged_bank(file));
    if (file.size() == sna_128k_long_size)
        return shows_twice(paged_bank(file));
    return false;
}

// Where each bank that is not shown lies: ascending after the paging.
template <typename visit>
static void for_other_banks(size_t paged, visit each)
{
    // With bank 0 paged, bank 1 lies at 49183 and bank 3 at 65567; with bank 5 or 2 paged, six
    // banks follow instead of five.
    size_t at = sna_banks_at;
    for (size_t bank = 0; bank < bank_count; ++bank) {
        if (bank == 5 || bank == 2 || bank == paged)
            continue;
        each(bank, at);
        at += bank_size;
    }
}

snapshot_ram sna_ram(const std::string& file)
{
    snapshot_ram ram;
    size_t paged = paged_bank(file);
    ram.shown = {5, 2, static_cast<int>(paged)};
    ram.visible_base = sna_base;
    ram.prefix_size = sna_header_size;
    ram.visible = file.substr(0, sna_48k_size);
    for (size_t slot = 3; slot-- > 0;)  // a bank shown twice: its lower copy is the bank
        ram.banks[static_cast<size_t>(ram.shown[slot])] = file.substr(sna_header_size + slot * bank_size, bank_size);
    for_other_banks(paged, [&](size_t bank, size_t at) { ram.banks[bank] = file.substr(at, bank_size); });
    return ram;
}

std::string write_sna(const std::string& file, const snapshot_ram& ram)
{
    std::string out = file;
    // The view covers the first 49179 bytes, so the PC, paging and TR-DOS bytes after it stay as
    // copied.
    std::copy(ram.visible.begin(), ram.visible.end(), out.begin());
    for_other_banks(paged_bank(file), [&](size_t bank, size_t at) { out.replace(at, bank_size, ram.banks[bank]); });
    return out;
}

size_t copies_made_one(const std::string& original, const std::string& modified)
{
    size_t paged = paged_bank(original);
    if (!shows_twice(paged))
        return std::string::npos;
    // The lower copy starts at 27 for bank 5 and at 16411 for bank 2; the upper copy starts at
    // 32795 for both.
    size_t first = sna_header_size + (paged == 5 ? 0 : bank_size), second = sna_header_size + 2 * bank_size;
    for (size_t i = 0; i < bank_size; ++i) {
        // Copies that already differed in the original count only where the modified file changes
        // one of them.
        bool changed = modified[first + i] != original[first + i] || modified[second + i] != original[second + i];
        if (changed && modified[first + i] != modified[second + i])
            return first + i;
    }
    return std::string::npos;
}

bool same_sna_outside_ram(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && a.compare(sna_48k_size, 4, b, sna_48k_size, 4) == 0;
}

}  // namespace mendle
