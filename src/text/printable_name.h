// A name as an image stores it, shown on a line of text: every byte that
// is not printable ASCII (a NUL, a control code, the top half) as \xNN,
// so nothing cuts the line short or moves the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mendle {

std::string printable_name(std::string_view stored);

// A name as the image holds it, in double quotes: a byte that is not
// printable, a double quote, a backslash and each byte of also as \xNN,
// so that the name is one word of its line whatever it holds.
std::string quoted_name(std::string_view stored, std::string_view also = {});

inline constexpr size_t most_listed_names = 64;

// Names shown as printable_name shows them, as a message lists them:
// separated by a space, one that holds a space in double quotes, the
// first most_listed_names of them.
std::string listed_names(const std::vector<std::string>& names);

}  // namespace mendle
