// One patch and one diff for every snapshot format read whole. A format
// is a small description:
//
//   struct some_format {
//       using snapshot = ...;                   // the file's layout, read
//       static snapshot read(const std::string& file);   // or a fatal stop
//       static snapshot_ram ram(snapshot&);   // banks and view, moved out
//       static std::string write(const snapshot&, const std::string& file, const snapshot_ram&);
//   };
//
// A format whose file a patch rewrites from its RAM needs no more: the
// file the patch would give must be the modified one, byte for byte. One
// that a patch reaches in other ways says what must be equal instead:
//
//       static void check_outside_ram(const snapshot& original, const std::string& original_file,
//                                     const snapshot_ram& original_ram, const snapshot_ram& modified_ram,
//                                     const std::string& modified_file, image_pair& pair);
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "io/fatal_stop.h"
#include "io/messages.h"
#include "kinds/image_kinds.h"
#include "patch/snapshot_merge.h"

namespace mendle {

template <typename format>
std::string patch_snapshot_file(const image_settings&, const std::string& file, hex_reader& reader,
                                byte_listing* listing)
{
    typename format::snapshot snapshot = format::read(file);
    snapshot_ram ram = format::ram(snapshot);
    patch_snapshot_ram(reader, ram, listing);
    return format::write(snapshot, file, ram);
}

[[noreturn]] inline void stop_unreachable_snapshot()
{
    stop_run(exit_status::refused, "%s", messages::unreachable_snapshot);
}

// The banks the records reach, in their order: those shown, then the
// bank space's others.
inline void note_bank_parts(image_pair& pair, const snapshot_ram& original, const snapshot_ram& modified)
{
    std::vector<size_t> order;
    for (int bank : original.shown)
        if (std::find(order.begin(), order.end(), static_cast<size_t>(bank)) == order.end())
            order.push_back(static_cast<size_t>(bank));
    for (size_t bank = 0; bank < bank_count; ++bank)
        if (std::find(order.begin(), order.end(), bank) == order.end())
            order.push_back(bank);
    for (size_t bank : order)
        if (!original.banks[bank].empty())
            note_pair_part(pair, ram_bank_part(static_cast<unsigned>(bank)),
                           original.banks[bank] != modified.banks[bank], static_cast<uint32_t>(bank_size),
                           bank_crc(original, bank), bank_crc(modified, bank));
}

// With -ram the RAM alone: the same banks held, each difference through
// the original's paging.
template <typename format>
void diff_snapshot_files(const image_settings&, const std::string& original_file, const std::string& modified_file,
                         image_pair& pair)
{
    typename format::snapshot original = format::read(original_file);
    typename format::snapshot modified = format::read(modified_file);
    snapshot_ram original_ram = format::ram(original), modified_ram = format::ram(modified);
    if (!same_banks_held(original_ram, modified_ram))
        stop_unreachable_snapshot();
    note_bank_parts(pair, original_ram, modified_ram);
    if (pair.ram_only) {
        diff_snapshot_ram(pair, original_ram, ram_made_like(original_ram, modified_ram));
        return;
    }
    if constexpr (requires { &format::check_outside_ram; })
        format::check_outside_ram(original, original_file, original_ram, modified_ram, modified_file, pair);
    else if (format::write(original, original_file, ram_made_like(original_ram, modified_ram)) != modified_file)
        stop_unreachable_snapshot();
    diff_snapshot_ram(pair, original_ram, modified_ram);
}

}  // namespace mendle
