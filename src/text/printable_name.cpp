#include "text/printable_name.h"

#include "text/hex_digits.h"

namespace mendle {

std::string quoted_name(std::string_view stored, std::string_view also)
{
    std::string shown = "\"";
    for (char c : stored) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && also.find(c) == std::string_view::npos) {
            shown += c;
        } else {
            shown += "\\x";
            shown.append(&hex_pairs[2 * byte], 2);
        }
    }
    return shown + '"';
}

std::string printable_name(std::string_view stored)
{
    std::string shown;
    for (char c : stored) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown.append(&hex_pairs[2 * byte], 2);
        }
    }
    return shown;
}

std::string listed_names(const std::vector<std::string>& names)
{
    std::string list;
    for (size_t i = 0; i < names.size() && i < most_listed_names; ++i) {
        std::string shown = printable_name(names[i]);
        if (shown.find(' ') != std::string::npos)
            shown = '"' + shown + '"';
        list += (i > 0 ? " " : "") + shown;
    }
    return list;
}

}  // namespace mendle
