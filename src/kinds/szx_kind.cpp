// .SZX snapshots: read whole, the merge over the RAM the paging shows and
// the bank space, every chunk kept and only changed pages compressed again.
#include "kinds/read_whole.h"
#include "kinds/snapshot_kinds.h"
#include "snapshot/ram_listing.h"
#include "snapshot/szx_snapshot.h"

#include <iterator>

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

// The machine the header's ID names.
const char* szx_machine(const szx_snapshot& snapshot, const std::string& file)
{
    static const char* const machines[] = {"16K",        "48K",          "128K",       "+2",
                                           "+2A",        "+3",           "+3e",        "Pentagon 128K",
                                           "TC2048",     "TC2068",       "Scorpion 256K", "ZX Spectrum SE",
                                           "TS2068",     "Pentagon 512K", "Pentagon 1024K", "NTSC 48K",
                                           "128Ke"};
    unsigned id = file.size() > 6 ? static_cast<unsigned char>(file[6]) : 0xFF;
    if (id < std::size(machines))
        return machines[id];
    return snapshot.banks_128k ? "128K-class" : "48K-class";
}

void list_szx(const image_settings&, input_stream& in, output_stream& out)
{
    std::string file = read_whole_image(in, szx_largest_file);
    szx_snapshot snapshot = read_szx(file);
    const char* machine = szx_machine(snapshot, file);
    list_snapshot_ram(szx_ram(snapshot), machine, out);
}

}  // namespace

const image_kind_row szx_kind_row = {.kind = image_kind::szx,
                                     .option = "-szx",
                                     .help = "File being patched is a Spectrum .SZX snapshot",
                                     .role = word_role::image_kind,
                                     .takes_bank_space = true,
                                     .needs_zlib = true,
                                     .patch = patch_read_whole<szx_largest_file, patch_snapshot_file<szx_format>>,
                                     .diff = diff_read_whole<szx_largest_file, diff_snapshot_files<szx_format>>,
                                     .list = list_szx,
                                     .shown = ".SZX",
                                     .extension = ".szx",
                                     .signatures = {"ZXST"}};

}  // namespace mendle
