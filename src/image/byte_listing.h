// The listing of -check: each byte a record names whose value in the
// image differs, on standard output, in the order the records name them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/streams.h"

namespace mendle {

struct byte_listing {
    output_stream* out = nullptr;  // buffered: the lines are formatted in its buffer
    bool any = false;  // some byte differs
};

// One line for a byte: "%04X %02X %02X\n", or with six address digits in
// the bank space; "--" for the image's byte past its end (image < 0).
// Equal bytes give none.
void list_byte(byte_listing& listing, uint32_t address, bool linear, int image, unsigned patch);

// The same for count bytes from address (at most 255), the addresses
// wrapping as the record's do.
void list_bytes(byte_listing& listing, uint32_t address, bool linear, const int* image, const unsigned char* patch,
                size_t count);

}  // namespace mendle
