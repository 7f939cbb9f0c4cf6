// The command line of mendle-diff: mendle's options, -lnnn, and the
// names of the original, the modified image and the hex file.
#pragma once

#include <string>
#include <string_view>

#include "options/command_line.h"

namespace mendle {

struct diff_settings {
    image_settings image;  // the options, read as mendle reads them
    unsigned record_length = 16;
    bool ram_only = false;  // -ram: snapshots compared by their RAM alone
    const char* original_name = nullptr;
    const char* modified_name = nullptr;
    const char* hex_name = nullptr;  // none: standard output
};

// Built from the table of kinds when first asked for.
const std::string& diff_usage_text();

// One of mendle-diff's options: mendle's words, -lnnn, -ram.
bool is_diff_option(std::string_view argument);

// False when the usage text is due: fewer than two names, more than
// three, or a bad -l.
bool read_diff_command_line(int argc, const char* const* argv, diff_settings& settings);

}  // namespace mendle
