#include "image/byte_listing.h"

#include <cstdio>

#include "io/fatal_stop.h"
#include "io/messages.h"

namespace mendle {

void list_byte(byte_listing& listing, uint32_t address, bool linear, int image, unsigned patch)
{
    if (image == static_cast<int>(patch))
        return;
    listing.any = true;
    char line[24];
    int length = image < 0 ? std::snprintf(line, sizeof line, linear ? "%06X -- %02X\n" : "%04X -- %02X\n", address, patch)
                           : std::snprintf(line, sizeof line, linear ? "%06X %02X %02X\n" : "%04X %02X %02X\n", address,
                                           static_cast<unsigned>(image), patch);
    if (!put_output(*listing.out, {reinterpret_cast<const unsigned char*>(line), static_cast<size_t>(length)}))
        stop_run(exit_status::broken_io, "%s", messages::write_failed);
}

}  // namespace mendle
