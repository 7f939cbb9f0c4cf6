#include "diff/diff_command_line.h"

#include "frame/program_frame.h"

namespace mendle {

const std::string& diff_usage_text()
{
    static const std::string text =
        "Syntax: mendle-diff { options } original modified { hexfile }\n"
        "\n"
        "Writes to hexfile (standard output when it is missing) the patch that\n"
        "mendle, given the same options, applies to original to give modified.\n"
        "\n"
        "Options are mendle's:\n" +
        kind_usage_lines(true, 9) + kind_usage_lines(false, 9) +
        usage_line("-bnnnn", "the base address of a plain image", 9) +
        usage_line(find_option, "with a tape, every code block at its own addresses", 9) +
        usage_line("-file:NAME", "the tape block behind the header named NAME, or the\ndisk file NAME", 9) +
        "and:\n" + usage_line("-lnnn", "data bytes per record, 1 to 255 (default 16)", 9) +
        usage_line("-nocrc", "no \"Made for\" lines before the records (the CRC-32 of\neach part the patch reaches, which mendle checks)", 9) +
        usage_line("-ram",
                   "snapshots: the patch of their RAM alone, whatever\n"
                   "their headers and page storage (it does not give\n"
                   "the modified file byte for byte)",
                   9) +
        " --help, --version\n";
    return text;
}

bool is_diff_option(std::string_view argument)
{
    return is_image_option(argument) || takes_value(argument, 'l') || same_option("-ram", argument);
}

bool read_diff_command_line(int argc, const char* const* argv, diff_settings& settings)
{
    const char** names[] = {&settings.original_name, &settings.modified_name, &settings.hex_name};
    size_t given = 0;
    auto take_option = [&](std::string_view argument) {
        uint16_t base = 0;
        if (takes_value(argument, 'l'))
            return read_record_length(argument.substr(2), settings.record_length);
        if (is_base_option(argument) && !read_whole_base_address(argument.substr(2), base))
            return false;  // -bogus, -b7F80h
        if (same_option("-ram", argument)) {
            settings.ram_only = true;
            return true;
        }
        return read_option(argument, settings.image);
    };
    return read_program_words(argc, argv, names, 3, given, take_option) && given >= 2;
}

}  // namespace mendle
