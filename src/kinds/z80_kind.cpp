// .Z80 snapshots: read whole, the merge over the RAM the paging shows and
// the bank space.
#include "io/fatal_stop.h"
#include "io/messages.h"
#include "kinds/image_kinds.h"
#include "kinds/read_whole.h"
#include "patch/snapshot_merge.h"
#include "snapshot/z80_snapshot.h"

namespace mendle {

static std::string patch_z80(const std::string& file, hex_reader& reader, byte_listing* listing)
{
    z80_snapshot snapshot = read_z80(file);
    snapshot_ram ram = z80_ram(snapshot);
    patch_snapshot_ram(reader, ram, listing);
    return write_z80(snapshot, file, ram);
}

static void diff_z80(const std::string& original_file, const std::string& modified_file, image_pair& pair)
{
    z80_snapshot original = read_z80(original_file);
    z80_snapshot modified = read_z80(modified_file);
    snapshot_ram original_ram = z80_ram(original), modified_ram = z80_ram(modified);
    if (!same_banks_held(original_ram, modified_ram))
        stop_run(exit_status::refused, "%s", messages::unreachable_snapshot);
    snapshot_ram made = ram_made_like(original_ram, modified_ram);
    // the file the patch would give must be the modified one, byte for
    // byte: its headers, its pages and how each is stored
    if (!pair.ram_only && write_z80(original, original_file, made) != modified_file)
        stop_run(exit_status::refused, "%s", messages::unreachable_snapshot);
    diff_snapshot_ram(pair, original_ram, made);
}

const image_kind_row z80_kind_row = {image_kind::z80, "-z80",
                                     "File being patched is a Spectrum .Z80 snapshot, patched\n"
                                     "at the addresses of its RAM (from 4000h)",
                                     word_role::image_kind, 0, false, false,
                                     patch_read_whole<z80_largest_file, patch_z80>,
                                     diff_read_whole<z80_largest_file, diff_z80>};

}  // namespace mendle
