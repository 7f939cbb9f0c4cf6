// The headers +3DOS and AMSDOS put in the first 128 bytes of a file on a
// CP/M disk: what kind of file it is, and where a code file loads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendle {

inline constexpr size_t file_header_size = 128;

struct file_header {
    bool found = false;  // a +3DOS or AMSDOS header, its sum right
    bool loads = false;  // a +3DOS CODE file or an AMSDOS binary
    uint16_t start = 0;  // where it loads
    uint16_t length = 0;
    const char* kind = "none";  // as a listing names it: "+3DOS code", "AMSDOS binary", ...
};

// The header of the file whose first bytes these are, if it has one.
file_header read_file_header(const unsigned char (&first)[file_header_size]);

}  // namespace mendle
