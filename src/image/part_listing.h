// -list: what an image holds, as -find, -file: and the bank space see it,
// one line a part on standard output: a header line, then the parts,
// aligned for a person and in columns a script can split at spaces.
#pragma once

#include <string>
#include <string_view>

#include "io/streams.h"
#include "text/printable_name.h"

namespace mendle {

// printf-style, one line; an output that fails is "Error writing output
// file.", status 3.
void put_listing_line(output_stream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A number for a column, or "-" where the part has none.
std::string number_or_dash(bool has, unsigned long long value);

}  // namespace mendle
