// A raw image at its load address, a CP/M command file among them: every
// byte reachable, and a record past the end extends it.
#include "hex/release_check.h"
#include "image/part_listing.h"
#include "kinds/image_kinds.h"
#include "patch/patch_merge.h"

namespace mendle {

void list_plain_image(const image_settings& settings, input_stream& in, output_stream& out)
{
    uint64_t size = skip_input(in, UINT64_MAX);
    const image_kind_row& row = row_for(settings);
    const char* shown = row.kind == image_kind::plain ? "Raw image" : row.shown;
    if (size == 0) {
        put_listing_line(out, "%s: 0 bytes, no addresses\n", shown);
        return;
    }
    // past FFFF the addresses go on as records reach them, from 0 again
    put_listing_line(out, "%s: %llu bytes at %04X-%04llX\n", shown, static_cast<unsigned long long>(size),
                     settings.base_address, static_cast<unsigned long long>(settings.base_address + size - 1));
}

static void patch_plain(const image_settings& settings, hex_reader& reader, image_writer& writer,
                        byte_listing* listing)
{
    count_part(reader.release, *writer.input, image_part(), UINT64_MAX);
    run_merge(reader, writer, settings.base_address, listing);
}

static void diff_plain(const image_settings&, image_pair& pair, image_writer&)
{
    count_pair_part(pair, image_part(), UINT64_MAX);
    feed_reachable(pair, UINT64_MAX, feed_rules{true, nullptr});
}

const image_kind_row plain_kind_row = {.kind = image_kind::plain,
                                       .base_address = 0x8000,
                                       .patch = patch_plain,
                                       .diff = diff_plain,
                                       .list = list_plain_image,
                                       .shown = "plain"};
const image_kind_row com_kind_row = {.kind = image_kind::com,
                                     .option = "-com",
                                     .help = "File being patched is a CP/M COMmand file",
                                     .role = word_role::plain_base,
                                     .base_address = 0x0100,
                                     .in_first_usage = true,
                                     .patch = patch_plain,
                                     .diff = diff_plain,
                                     .list = list_plain_image,
                                     .shown = ".COM",
                                     .extension = ".com"};

}  // namespace mendle
