#include "kinds/image_kinds.h"

#include "io/fatal_stop.h"
#include "snapshot/szx_zlib.h"
#include "text/option_text.h"

namespace mendle {

// In the order of image_kind.
static const image_kind_row* const kind_rows[] = {
    &plain_kind_row,
    &tap_kind_row,
    &tzx_kind_row,
    &z80_kind_row,
    &sna_kind_row,
    &szx_kind_row,
};

const image_kind_row& kind_row(image_kind kind)
{
    return *kind_rows[static_cast<size_t>(kind)];
}

const image_kind_row& row_for(const image_settings& settings)
{
    if (settings.kind == image_kind::plain && settings.sna_layout)
        return sna_kind_row;
    return kind_row(settings.kind);
}

bool kind_supported(image_kind kind)
{
    if (kind != image_kind::szx || zlib_available())
        return true;
    write_message("This build has no .SZX support\n");
    return false;
}

const image_kind_row* kind_for_option(std::string_view argument)
{
    for (const image_kind_row* row : kind_rows)
        if (row->option && same_option(row->option, argument))
            return row;
    return nullptr;
}

}  // namespace mendle
