// The exit statuses, as the README's table and the manual pages give them.
#pragma once

namespace mendle {

enum class exit_status : int {
    success = 0,
    refused = 1,      // usage, an unsupported or unopenable file, a patch that cannot apply
    bad_hex = 2,      // a bad digit or checksum in the hex text
    broken_io = 3,    // a failed read or write, a damaged or cut-short image
    differs = 4,      // -check: the patch is not (wholly) applied
};

inline int status_code(exit_status status)
{
    return static_cast<int>(status);
}

}  // namespace mendle
