#include "options/command_line.h"

#include "io/fatal_stop.h"

namespace mendle {

static bool is_file_option(std::string_view argument)
{
    return same_option(file_option, argument.substr(0, sizeof file_option - 1));
}

// "-file", "-file=GAME": meant as -file:, and never a name to shift the others
static bool looks_like_file_option(std::string_view argument)
{
    return same_option("-file", argument.substr(0, 5));
}

bool is_base_option(std::string_view argument)
{
    return argument.size() >= 2 && (argument[1] | 0x20) == 'b';
}

bool is_image_option(std::string_view argument)
{
    return kind_for_option(argument) || same_option(find_option, argument) || looks_like_file_option(argument) ||
           is_base_option(argument) || same_option(no_crc_option, argument);
}

bool read_option(std::string_view argument, image_settings& settings)
{
    if (looks_like_file_option(argument)) {
        settings.file_name = argument.data() + sizeof file_option - 1;  // to the end of the argument
        return is_file_option(argument) && argument.size() > sizeof file_option - 1;
    }
    if (const image_kind_row* row = kind_for_option(argument))
        take_kind_word(*row, settings);
    if (same_option(find_option, argument))
        settings.find_code_block = true;
    if (same_option(no_crc_option, argument))
        settings.no_crc = true;
    if (is_base_option(argument))
        if (read_base_address(argument.substr(2), settings.base_address)) {
            settings.plain_kind = image_kind::plain;
            settings.base_chosen = true;
        }
    return true;
}

bool is_mendle_option(std::string_view argument)
{
    return argument.substr(0, 2) != "--";  // a word of its own is read as always; a long option is new
}

bool read_command_line(int argc, const char* const* argv, run_settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (!argument.empty() && argument[0] == '-') {
            if (!read_option(argument, settings)) {
                write_message("Bad option %s\n", argv[i]);
                return false;
            }
            if (same_option("-check", argument))
                settings.check = true;
            if (same_option("-list", argument))
                settings.list = true;
        } else if (!settings.input_name) {
            settings.input_name = argv[i];
        } else if (!settings.output_name && !settings.check) {
            settings.output_name = argv[i];
        } else {
            settings.hex_names.push_back(argv[i]);
        }
    }
    // -check's second name is a hex file, wherever -check stands
    if (settings.check && settings.output_name) {
        settings.hex_names.insert(settings.hex_names.begin(), settings.output_name);
        settings.output_name = nullptr;
    }
    if (settings.list && (settings.check || settings.output_name || !settings.hex_names.empty()))
        return false;
    return settings.input_name != nullptr;
}

}  // namespace mendle
