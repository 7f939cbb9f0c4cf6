// The most data bytes an Intel HEX record holds: its length is one byte.
#pragma once

#include <cstddef>

namespace mendle {

inline constexpr size_t most_record_bytes = 255;

}  // namespace mendle
