#include "options/command_line.h"

#include "io/fatal_stop.h"

namespace mendle {

static int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool read_base_address(std::string_view text, uint16_t& base_address)
{
    size_t i = 0;
    while (i < text.size() && is_white_space(text[i]))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    bool any_digit = false;
    uint16_t value = 0;  // wraps: only the last four digits count
    for (; i < text.size() && hex_digit_value(text[i]) >= 0; ++i) {
        value = static_cast<uint16_t>(value * 16 + hex_digit_value(text[i]));
        any_digit = true;
    }
    if (any_digit)
        base_address = negative ? static_cast<uint16_t>(-value) : value;
    return any_digit;
}

static bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool takes_value(std::string_view argument, char letter)
{
    return argument.size() >= 2 && argument[0] == '-' && (argument[1] | 0x20) == letter &&
           (argument.size() == 2 || !is_letter(argument[2]));
}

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

bool read_record_length(std::string_view digits, unsigned& length)
{
    unsigned value = 0;
    if (digits.empty())
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255)
            return false;
    }
    if (value == 0)
        return false;
    length = value;
    return true;
}

const char* first_unknown_option(int argc, const char* const* argv, bool (*known)(std::string_view argument))
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.size() > 1 && argument[0] == '-' && argument != "--help" && argument != "--version" &&
            !known(argument))
            return argv[i];
    }
    return nullptr;
}

bool is_mendle_option(std::string_view argument)
{
    return argument.substr(0, 2) != "--";  // a word of its own is read as always; a long option is new
}

bool stop_on_unknown_option(int argc, const char* const* argv, bool (*known)(std::string_view argument))
{
    const char* unknown = first_unknown_option(argc, argv, known);
    if (unknown)
        write_message("Unknown option %s\n", unknown);
    return unknown != nullptr;
}

std::string_view first_info_request(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "--version")
            return argument;
    }
    return {};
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
