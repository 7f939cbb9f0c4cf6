#include "text/printable_name.h"

namespace mendle {

std::string printable_name(std::string_view stored)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : stored) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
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
