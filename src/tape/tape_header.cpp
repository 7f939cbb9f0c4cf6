#include "tape/tape_header.h"

#include <cstdio>
#include <cstring>

namespace mendle {

bool is_bytes_header(const unsigned char* block)
{
    return block[0] == 0x00 && block[1] == 3;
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
    return static_cast<size_t>(std::snprintf(line, 32, "%s%-10.10s\n", kind, name));
}

}  // namespace mendle
