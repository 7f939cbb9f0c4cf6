#include "options/command_line.h"

namespace mendle {

bool is_image_option(std::string_view argument)
{
    return kind_for_option(argument) || same_option("-sna", argument) || same_option("-com", argument) ||
           same_option("-find", argument) || (argument.size() >= 2 && (argument[1] | 0x20) == 'b');
}

void read_option(std::string_view argument, image_settings& settings)
{
    if (same_option("-sna", argument)) {
        settings.base_address = 0x3FE5;  // offset 27 of a snapshot is 0x4000
        settings.sna_layout = true;
    }
    if (same_option("-com", argument)) {
        settings.base_address = 0x0100;
        settings.sna_layout = false;
    }
    if (const image_kind_row* row = kind_for_option(argument))
        settings.kind = row->kind;
    if (same_option("-find", argument))
        settings.find_code_block = true;
    if (argument.size() >= 2 && (argument[1] == 'b' || argument[1] == 'B'))
        if (read_base_address(argument.substr(2), settings.base_address))
            settings.sna_layout = false;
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
            read_option(argument, settings);
            if (same_option("-check", argument))
                settings.check = true;
        } else if (!settings.input_name) {
            settings.input_name = argv[i];
        } else if (!settings.output_name) {
            settings.output_name = argv[i];
        } else if (!settings.hex_name) {
            settings.hex_name = argv[i];
        } else {
            return false;
        }
    }
    if (settings.check) {
        if (settings.hex_name)
            return false;
        settings.hex_name = settings.output_name;
        settings.output_name = nullptr;
    }
    return settings.input_name != nullptr;
}

}  // namespace mendle
