// The command line, read left to right into the run settings.
#pragma once

#include <cstdint>
#include <string_view>

#include "kinds/image_kinds.h"

namespace mendle {

struct run_settings : image_settings {
    bool check = false;  // -check: list what the patch would change, write no image
    const char* input_name = nullptr;
    const char* output_name = nullptr;  // none: standard output
    const char* hex_name = nullptr;     // none: standard input
};

// The number after -b: white space, an optional '-', hex digits in either
// case up to the first other character, modulo 0x10000. Without a digit
// base_address keeps its value; true when there was one.
bool read_base_address(std::string_view text, uint16_t& base_address);

// Whether the argument is one of the words read_option takes: a kind,
// -sna, -com, -find, or -b with whatever follows.
bool is_image_option(std::string_view argument);

// -x followed by its value (letter x in either case): nothing or a
// character other than a letter after it; "-tap" is no -t.
bool takes_value(std::string_view argument, char letter);

// The digits after -l (mendle-diff, mendle-pok): decimal only, 1 to 255.
bool read_record_length(std::string_view digits, unsigned& length);

// Applies an argument that starts with '-' as one of mendle's options;
// any other changes nothing.
void read_option(std::string_view argument, image_settings& settings);

// False when the usage text is due: a fourth file name (a third with
// -check, whose second name is the hex file), or no input name.
bool read_command_line(int argc, const char* const* argv, run_settings& settings);

// The first argument that looks like an option (a '-' and more) and is
// none of the program's: known says which are, --help and --version
// always are. Null when there is none.
const char* first_unknown_option(int argc, const char* const* argv, bool (*known)(std::string_view argument));

// mendle's: any word with one dash (the unknown ones have always been
// passed over), but no other long option than --help and --version.
bool is_mendle_option(std::string_view argument);

// True once "Unknown option %s" is out for the first unknown one.
bool stop_on_unknown_option(int argc, const char* const* argv, bool (*known)(std::string_view argument));

// "--help" or "--version", whichever stands first as a whole argument,
// or an empty view.
std::string_view first_info_request(int argc, const char* const* argv);

}  // namespace mendle
