#include "text/option_text.h"

#include "text/record_size.h"

namespace mendle {

static char fold_case(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_option(std::string_view word, std::string_view argument)
{
    if (word.size() != argument.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (fold_case(word[i]) != fold_case(argument[i]))
            return false;
    return true;
}

std::string_view without_trailing_spaces(std::string_view stored)
{
    while (!stored.empty() && stored.back() == ' ')
        stored.remove_suffix(1);
    return stored;
}

bool same_name(std::string_view stored, std::string_view name)
{
    return same_option(without_trailing_spaces(stored), name);
}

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

// How many characters of text the number after -b takes, its value
// set when there is a digit.
static size_t read_base_number(std::string_view text, uint16_t& base_address)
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
    if (!any_digit)
        return 0;
    base_address = negative ? static_cast<uint16_t>(-value) : value;
    return i;
}

bool read_base_address(std::string_view text, uint16_t& base_address)
{
    return read_base_number(text, base_address) > 0;
}

bool read_whole_base_address(std::string_view text, uint16_t& base_address)
{
    uint16_t value = base_address;
    if (text.empty() || read_base_number(text, value) != text.size())
        return false;
    base_address = value;
    return true;
}

static bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool takes_value(std::string_view argument, char letter)
{
    // Or-ing 0x20 turns an upper-case letter into lower case, so letter itself must be given in
    // lower case.
    return argument.size() >= 2 && argument[0] == '-' && (argument[1] | 0x20) == letter &&
           (argument.size() == 2 || !is_letter(argument[2]));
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
        if (value > most_record_bytes)
            return false;
    }
    if (value == 0)
        return false;
    length = value;
    return true;
}

bool read_decimal(std::string_view digits, unsigned long limit, unsigned long& value)
{
    if (digits.empty())
        return false;
    // When a later digit is refused, value is left holding what was read so far.
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > limit)
            return false;
    }
    return true;
}

}  // namespace mendle
