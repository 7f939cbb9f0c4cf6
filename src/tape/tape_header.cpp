#include "tape/tape_header.h"

#include <cstdio>
#include <cstring>

#include "io/fatal_stop.h"
#include "text/option_text.h"

namespace mendle {

bool is_bytes_header(const unsigned char* block)
{
    return block[0] == 0x00 && block[1] == 3;
}

bool header_named(const unsigned char* block, const char* name)
{
    return same_name({reinterpret_cast<const char*>(block + 2), 10}, name);
}

std::string header_name(const unsigned char* block)
{
    return std::string(without_trailing_spaces({reinterpret_cast<const char*>(block + 2), 10}));
}

bool header_selects(const unsigned char* block, const char* name)
{
    if (!is_bytes_header(block))
        return false;
    return !name || header_named(block, name);
}

void list_header(const unsigned char* block)
{
    char line[32];
    size_t line_length = header_listing(block, line);
    if (line_length > 0)
        write_message("%.*s", static_cast<int>(line_length), line);
}

size_t header_listing(const unsigned char* block, char* line)
{
    if (block[0] != 0x00)
        return 0;
    const char* kind;
    switch (block[1]) {
    case 0: kind = "Program: "; break;
    case 1:
    case 2: kind = "Array:   "; break;
    case 3: kind = "Bytes:   "; break;
    default: return 0;
    }
    char name[11] = {};
    std::memcpy(name, block + 2, 10);  // a zero byte ends it early
    // The kind takes 9 characters, the padded name 10 and the newline 1, so 20 and the final zero
    // fit in the 32 bytes.
    return static_cast<size_t>(std::snprintf(line, 32, "%s%-10.10s\n", kind, name));
}

}  // namespace mendle
