#include "image/part_listing.h"

#include <cstdarg>
#include <cstdio>

#include "io/fatal_stop.h"
#include "io/messages.h"

namespace mendle {

void put_listing_line(output_stream& out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    size_t count = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof line - 1);
    if (!put_output(out, {reinterpret_cast<const unsigned char*>(line), count}))
        stop_run(exit_status::broken_io, "%s", messages::write_failed);
}

std::string number_or_dash(bool has, unsigned long long value)
{
    return has ? std::to_string(value) : "-";
}

}  // namespace mendle
