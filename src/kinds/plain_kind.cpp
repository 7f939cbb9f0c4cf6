// A raw image at its load address, a CP/M command file among them: every
// byte reachable, and a record past the end extends it.
#include "kinds/image_kinds.h"
#include "patch/patch_merge.h"

namespace mendle {

static void patch_plain(const image_settings& settings, hex_reader& reader, image_writer& writer,
                        byte_listing* listing)
{
    run_merge(reader, writer, settings.base_address, listing);
}

static void diff_plain(const image_settings&, image_pair& pair, image_writer&)
{
    feed_reachable(pair, UINT64_MAX, feed_rules{true, nullptr});
}

const image_kind_row plain_kind_row = {.kind = image_kind::plain,
                                       .base_address = 0x8000,
                                       .patch = patch_plain,
                                       .diff = diff_plain,
                                       .shown = "plain"};
const image_kind_row com_kind_row = {.kind = image_kind::com,
                                     .option = "-com",
                                     .help = "File being patched is a CP/M COMmand file",
                                     .role = word_role::plain_base,
                                     .base_address = 0x0100,
                                     .in_first_usage = true,
                                     .patch = patch_plain,
                                     .diff = diff_plain,
                                     .shown = ".COM",
                                     .extension = ".com"};

}  // namespace mendle
