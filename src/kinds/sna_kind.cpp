// .SNA snapshots: a 128K one is read whole and patched through its view
// and the bank space; any other (a 48K one) is plain bytes from 0x3FE5.
#include "io/fatal_stop.h"
#include "io/messages.h"
#include "kinds/image_kinds.h"
#include "kinds/read_whole.h"
#include "patch/patch_merge.h"
#include "patch/snapshot_merge.h"
#include "snapshot/sna_snapshot.h"

namespace mendle {

// Reads ahead as far as a 128K file goes, whatever size the file claims
// (files under /proc say 0); true with the file when it is a 128K one.
// Otherwise what was read is put back for the plain merge.
static bool read_128k_sna(input_stream& in, std::string& file)
{
    read_rest_of_input(in, file, sna_128k_long_size);
    if (is_128k_sna(file))
        return true;
    put_back_input(in, std::move(file));
    return false;
}

static void patch_sna(const image_settings& settings, hex_reader& reader, image_writer& writer)
{
    std::string file;
    if (!read_128k_sna(*writer.input, file)) {
        run_merge(reader, writer, settings.base_address);
        return;
    }
    snapshot_ram ram = sna_ram(file);
    patch_snapshot_ram(reader, ram, writer.listing);
    put_whole_file(writer, write_sna(file, ram));
}

static void diff_sna(const image_settings&, image_pair& pair, image_writer&)
{
    std::string original;
    if (!read_128k_sna(*pair.original, original)) {
        feed_reachable(pair, UINT64_MAX, feed_rules{true, nullptr});
        return;
    }
    std::string modified;
    read_rest_of_input(*pair.modified, modified, sna_128k_long_size);
    if (pair.ram_only) {
        // the banks alone, each through the original's paging
        if (!is_128k_sna(modified))
            stop_run(exit_status::refused, "%s", messages::unreachable_snapshot);
        snapshot_ram original_ram = sna_ram(original);
        diff_snapshot_ram(pair, original_ram, ram_made_like(original_ram, sna_ram(modified)));
        return;
    }
    if (!same_sna_outside_ram(original, modified))
        stop_run(exit_status::refused, "%s", messages::unreachable_snapshot);
    if (size_t at = copies_made_one(original, modified); at != std::string::npos) {
        pair.modified_offset = at;
        stop_unreachable(pair);
    }
    diff_snapshot_ram(pair, sna_ram(original), sna_ram(modified));
}

const image_kind_row sna_kind_row = {image_kind::sna, "-sna", "File being patched is a Spectrum snapshot",
                                     word_role::plain_base, sna_base, false, true, patch_sna, diff_sna};

}  // namespace mendle
