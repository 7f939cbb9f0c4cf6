// .Z80 snapshots: read whole, the merge over the RAM the paging shows and
// the bank space.
#include "kinds/read_whole.h"
#include "kinds/snapshot_kinds.h"
#include "snapshot/z80_snapshot.h"

namespace mendle {

namespace {

struct z80_format {
    using snapshot = z80_snapshot;
    static snapshot read(const std::string& file) { return read_z80(file); }
    static snapshot_ram ram(snapshot& snapshot) { return z80_ram(snapshot); }
    static std::string write(const snapshot& snapshot, const std::string& file, const snapshot_ram& ram)
    {
        return write_z80(snapshot, file, ram);
    }
};

}  // namespace

const image_kind_row z80_kind_row = {.kind = image_kind::z80,
                                     .option = "-z80",
                                     .help = "File being patched is a Spectrum .Z80 snapshot, patched\n"
                                             "at the addresses of its RAM (from 4000h)",
                                     .role = word_role::image_kind,
                                     .takes_bank_space = true,
                                     .patch = patch_read_whole<z80_largest_file, patch_snapshot_file<z80_format>>,
                                     .diff = diff_read_whole<z80_largest_file, diff_snapshot_files<z80_format>>,
                                     .shown = ".Z80",
                                     .extension = ".z80"};

}  // namespace mendle
