// .SZX snapshots: read whole, the merge over the RAM the paging shows and
// the bank space, every chunk kept and only changed pages compressed again.
#include "kinds/read_whole.h"
#include "kinds/snapshot_kinds.h"
#include "snapshot/szx_snapshot.h"

namespace mendle {

namespace {

struct szx_format {
    using snapshot = szx_snapshot;
    static snapshot read(const std::string& file) { return read_szx(file); }
    static snapshot_ram ram(snapshot& snapshot) { return szx_ram(snapshot); }
    static std::string write(const snapshot& snapshot, const std::string& file, const snapshot_ram& ram)
    {
        return write_szx(snapshot, file, ram);
    }
};

}  // namespace

const image_kind_row szx_kind_row = {.kind = image_kind::szx,
                                     .option = "-szx",
                                     .help = "File being patched is a Spectrum .SZX snapshot",
                                     .role = word_role::image_kind,
                                     .takes_bank_space = true,
                                     .needs_zlib = true,
                                     .patch = patch_read_whole<szx_largest_file, patch_snapshot_file<szx_format>>,
                                     .diff = diff_read_whole<szx_largest_file, diff_snapshot_files<szx_format>>,
                                     .shown = ".SZX",
                                     .extension = ".szx",
                                     .signatures = {"ZXST"}};

}  // namespace mendle
