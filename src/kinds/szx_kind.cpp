// .SZX snapshots: read whole, the merge over the RAM the paging shows and
// the bank space, every chunk kept and only changed pages compressed again.
#include "io/fatal_stop.h"
#include "io/messages.h"
#include "kinds/image_kinds.h"
#include "kinds/read_whole.h"
#include "patch/snapshot_merge.h"
#include "snapshot/szx_snapshot.h"

namespace mendle {

static std::string patch_szx(const std::string& file, hex_reader& reader, byte_listing* listing)
{
    szx_snapshot snapshot = read_szx(file);
    snapshot_ram ram = szx_ram(snapshot);
    patch_snapshot_ram(reader, ram, listing);
    return write_szx(snapshot, file, ram);
}

static void diff_szx(const std::string& original_file, const std::string& modified_file, image_pair& pair)
{
    szx_snapshot original = read_szx(original_file);
    szx_snapshot modified = read_szx(modified_file);
    snapshot_ram original_ram = szx_ram(original), modified_ram = szx_ram(modified);
    if (!same_banks_held(original_ram, modified_ram))
        stop_run(exit_status::refused, "%s", messages::unreachable_snapshot);
    snapshot_ram made = ram_made_like(original_ram, modified_ram);
    // the file the patch would give must be the modified one, byte for
    // byte: every chunk, and each changed page as mendle stores it
    if (!pair.ram_only && write_szx(original, original_file, made) != modified_file)
        stop_run(exit_status::refused, "%s", messages::unreachable_snapshot);
    diff_snapshot_ram(pair, original_ram, made);
}

const image_kind_row szx_kind_row = {image_kind::szx, "-szx", "File being patched is a Spectrum .SZX snapshot",
                                     word_role::image_kind, 0, false, false,
                                     patch_read_whole<szx_largest_file, patch_szx>,
                                     diff_read_whole<szx_largest_file, diff_szx>};

}  // namespace mendle
