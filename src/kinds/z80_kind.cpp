// .Z80 snapshots: read whole, the merge over the RAM the paging shows and
// the bank space.
#include "kinds/read_whole.h"
#include "kinds/snapshot_kinds.h"
#include "snapshot/ram_listing.h"
#include "snapshot/z80_snapshot.h"

namespace mendle {

namespace {

// Hands the .Z80 reader, RAM view and writer to the patch_snapshot_file and diff_snapshot_files
// templates as static functions, so no object of this type is needed.
struct z80_format {
    using snapshot = z80_snapshot;
    static snapshot read(const std::string& file) { return read_z80(file); }
    static snapshot_ram ram(snapshot& snapshot) { return z80_ram(snapshot); }
    // Takes the file's bytes as read beside the parsed snapshot and its RAM, and returns the new
    // file as a string.
    static std::string write(const snapshot& snapshot, const std::string& file, const snapshot_ram& ram)
    {
        return write_z80(snapshot, file, ram);
    }
};

// The machine as the header names it (versions 2 and 3: the hardware
// byte, which a flag of byte 37 turns into a sibling).
const char* z80_machine(const z80_snapshot& snapshot, const std::string& file)
{
    if (snapshot.only_16k)
        return "16K";
    if (snapshot.version == 1 || file.size() < 38)
        return "48K";
    unsigned hardware = static_cast<unsigned char>(file[34]);
    bool modified = static_cast<unsigned char>(file[37]) & 0x80;
    if (snapshot.version == 2 && hardware >= 3 && hardware <= 4)
        hardware += 1;  // version 3 numbers 48K + M.G.T. 3 and moves the 128K ones up
    switch (hardware) {
    case 0: return modified ? "16K" : "48K";
    case 1: return "48K + Interface 1";
    case 2: return "SamRam";
    case 3: return "48K + M.G.T.";
    case 4: return modified ? "+2" : "128K";
    case 5: return "128K + Interface 1";
    case 6: return "128K + M.G.T.";
    case 7:
    case 8: return modified ? "+2A" : "+3";
    case 9: return "Pentagon 128K";
    case 10: return "Scorpion 256K";
    case 11: return "Didaktik Kompakt";
    case 12: return "+2";
    case 13: return "+2A";
    case 14: return "TC2048";
    case 15: return "TC2068";
    case 128: return "TS2068";
    default: return snapshot.banks_128k ? "128K-class" : "48K-class";
    }
}

void list_z80(const image_settings&, input_stream& in, output_stream& out)
{
    std::string file = read_whole_image(in, z80_largest_file);
    z80_snapshot snapshot = read_z80(file);
    const char* machine = z80_machine(snapshot, file);
    list_snapshot_ram(z80_ram(snapshot), machine, out);
}

}  // namespace

const image_kind_row z80_kind_row = {.kind = image_kind::z80,
                                     .option = "-z80",
                                     .help = "File being patched is a Spectrum .Z80 snapshot, patched\n"
                                             "at the addresses of its RAM (from 4000h)",
                                     .role = word_role::image_kind,
                                     .takes_bank_space = true,
                                     .patch = patch_read_whole<z80_largest_file, patch_snapshot_file<z80_format>>,
                                     .diff = diff_read_whole<z80_largest_file, diff_snapshot_files<z80_format>>,
                                     .list = list_z80,
                                     .shown = ".Z80",
                                     .extension = ".z80"};

}  // namespace mendle
