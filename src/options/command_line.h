// The command line, read left to right into the run settings.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kinds/image_kinds.h"
#include "text/option_text.h"

namespace mendle {

struct run_settings : image_settings {
    bool check = false;  // -check: list what the patch would change, write no image
    bool list = false;   // -list: say what the image holds; no output, no patch
    const char* input_name = nullptr;
    const char* output_name = nullptr;     // none: standard output
    std::vector<const char*> hex_names;    // none: standard input; two or more are merged
};

// Whether the argument is one of the words read_option takes: a kind's,
// -find, -file:NAME, or -b with whatever follows.
bool is_image_option(std::string_view argument);

// -b and whatever follows, either case: a plain image's base address.
bool is_base_option(std::string_view argument);

// Applies an argument that starts with '-' as one of mendle's options;
// any other changes nothing. False for a word with a value it cannot
// take: -file: without a name, or a word that starts as -file but is no
// -file:NAME ("-file", "-file=GAME"). The argument must end where argv's does.
bool read_option(std::string_view argument, image_settings& settings);

// False when the usage text is due: no input name, a second name with
// -list (or -list with -check), or a word read_option cannot take ("Bad
// option %s" first). Any names after the output name (after the input
// name with -check) are hex files.
bool read_command_line(int argc, const char* const* argv, run_settings& settings);

// mendle's: any word with one dash (the unknown ones have always been
// passed over), but no other long option than --help and --version.
bool is_mendle_option(std::string_view argument);

}  // namespace mendle
