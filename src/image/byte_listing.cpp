/*
 * Turns differing bytes into text lines, straight in the output stream's buffer. Room for the
 * longest possible listing is claimed first, only the lines that are needed are written into it,
 * and the length really used is then handed back to the stream. A single byte takes the same path
 * as an array of one.
 */
#include "image/byte_listing.h"

#include "io/fatal_stop.h"
#include "io/messages.h"
#include "text/hex_digits.h"

namespace mendle {

constexpr size_t longest_line = 13;  // "123456 12 12\n"

// One line at at, which has room for it; returns its end.
static char* format_line(char* at, uint32_t address, bool linear, int image, unsigned patch)
{
    if (linear)
        at = put_hex_pair(at, address >> 16);
    // For 0x123456 the arguments are 0x12, 0x1234 and 0x123456, so this counts on put_hex_pair
    // using the low eight bits alone.
    at = put_hex_pair(put_hex_pair(at, address >> 8), address);
    *at++ = ' ';
    if (image < 0) {
        *at++ = '-';
        *at++ = '-';
    } else {
        at = put_hex_pair(at, static_cast<unsigned>(image));
    }
    *at++ = ' ';
    at = put_hex_pair(at, patch);
    *at++ = '\n';
    return at;
}

void list_bytes(byte_listing& listing, uint32_t address, bool linear, const int* image, const unsigned char* patch,
                size_t count)
{
    // room for every line at once, formatted where it will be written
    unsigned char* room = output_room(*listing.out, count * longest_line);
    if (!room)
        stop_run(exit_status::broken_io, "%s", messages::write_failed);
    char* start = reinterpret_cast<char*>(room);
    char* at = start;
    // The sum wraps at the width printed: 0xFFFF + 1 lists as 0000, or as 010000 when linear.
    uint32_t mask = linear ? 0xFFFFFF : 0xFFFF;
    // A negative image value equals no patch byte, so a byte past the image's end gets a line even
    // for patch 00.
    for (size_t i = 0; i < count; ++i)
        if (image[i] != static_cast<int>(patch[i]))
            at = format_line(at, (address + static_cast<uint32_t>(i)) & mask, linear, image[i], patch[i]);
    if (at != start)
        listing.any = true;
    output_taken(*listing.out, static_cast<size_t>(at - start));
}

void list_byte(byte_listing& listing, uint32_t address, bool linear, int image, unsigned patch)
{
    unsigned char value = static_cast<unsigned char>(patch);
    list_bytes(listing, address, linear, &image, &value, 1);
}

}  // namespace mendle
