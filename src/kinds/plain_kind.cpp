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

const image_kind_row plain_kind_row = {image_kind::plain, nullptr, nullptr, word_role::none, 0x8000, false, false,
                                       patch_plain, diff_plain, "plain", nullptr, {nullptr, nullptr}};
const image_kind_row com_kind_row = {image_kind::com, "-com", "File being patched is a CP/M COMmand file",
                                     word_role::plain_base, 0x0100, false, true, patch_plain, diff_plain, ".COM", ".com",
                                     {nullptr, nullptr}};

}  // namespace mendle
