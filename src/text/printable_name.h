// A name as an image stores it, shown on a line of text: every byte that
// is not printable ASCII (a NUL, a control code, the top half) as \xNN,
// so nothing cuts the line short or moves the terminal.
#pragma once

#include <string>
#include <string_view>

namespace mendle {

std::string printable_name(std::string_view stored);

}  // namespace mendle
