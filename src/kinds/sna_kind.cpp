// .SNA snapshots: a 128K one is read whole and patched through its view
// and the bank space; any other (a 48K one) is plain bytes from 0x3FE5.
#include "hex/release_check.h"
#include "kinds/read_whole.h"
#include "kinds/snapshot_kinds.h"
#include "patch/patch_merge.h"
#include "snapshot/ram_listing.h"
#include "snapshot/sna_snapshot.h"

namespace mendle {

// Reads ahead as far as a 128K file goes, whatever size the file claims
// (files under /proc say 0); true with the file when it is a 128K one.
// Otherwise what was read is put back for the plain merge.
static bool read_128k_sna(input_stream& in, std::string& file)
{
    // an input that ends within one buffer is shorter than any 128K file:
    // told without a copy
    static_assert(sna_128k_size > stream_buffer_size);
    if (fill_input(in, stream_buffer_size).size() < stream_buffer_size)
        return false;
    read_rest_of_input(in, file, sna_128k_long_size);
    if (is_128k_sna(file))
        return true;
    put_back_input(in, std::move(file));
    return false;
}

namespace {

// A 128K .SNA file: the file itself is its layout.
struct sna_format {
    using snapshot = std::string;
    static snapshot read(const std::string& file)
    {
        if (!is_128k_sna(file))
            stop_unreachable_snapshot();  // only the modified image can be another
        return file;
    }
    static snapshot_ram ram(const snapshot& file) { return sna_ram(file); }
    static std::string write(const snapshot& file, const std::string&, const snapshot_ram& ram)
    {
        return write_sna(file, ram);
    }
    // the header is RAM here (plain records reach it from 0x3FE5), but not
    // the paging bytes; and a bank shown twice is made one
    static void check_outside_ram(const snapshot& original, const std::string&, const snapshot_ram&,
                                  const snapshot_ram&, const std::string& modified, image_pair& pair)
    {
        if (!same_sna_outside_ram(original, modified))
            stop_unreachable_snapshot();
        if (size_t at = copies_made_one(original, modified); at != std::string::npos) {
            pair.modified_offset = at;
            stop_unreachable(pair);
        }
    }
};

}  // namespace

static void patch_sna(const image_settings& settings, hex_reader& reader, image_writer& writer,
                      byte_listing* listing)
{
    std::string file;
    if (!read_128k_sna(*writer.input, file)) {
        count_part(reader.release, *writer.input, image_part(), UINT64_MAX);
        run_merge(reader, writer, settings.base_address, listing);
        return;
    }
    put_whole_file(writer, patch_snapshot_file<sna_format>(settings, file, reader, listing));
}

static void list_sna(const image_settings& settings, input_stream& in, output_stream& out)
{
    std::string file;
    if (!read_128k_sna(in, file)) {
        list_plain_image(settings, in, out);
        return;
    }
    list_snapshot_ram(sna_ram(file), "128K", out);
}

static void diff_sna(const image_settings& settings, image_pair& pair, image_writer&)
{
    std::string original;
    if (!read_128k_sna(*pair.original, original)) {
        count_pair_part(pair, image_part(), UINT64_MAX);
        feed_reachable(pair, UINT64_MAX, feed_rules{true, nullptr});
        return;
    }
    std::string modified;
    read_rest_of_input(*pair.modified, modified, sna_128k_long_size);
    diff_snapshot_files<sna_format>(settings, original, modified, pair);
}

const image_kind_row sna_kind_row = {.kind = image_kind::sna,
                                     .option = "-sna",
                                     .help = "File being patched is a Spectrum snapshot",
                                     .role = word_role::plain_base,
                                     .takes_bank_space = true,
                                     .base_address = sna_base,
                                     .in_first_usage = true,
                                     .patch = patch_sna,
                                     .diff = diff_sna,
                                     .list = list_sna,
                                     .shown = ".SNA",
                                     .extension = ".sna"};

}  // namespace mendle
