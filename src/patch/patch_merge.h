// The patch merge: streams the input image to the output, replacing the
// bytes that the hex records name, in one pass over each.
#pragma once

#include <cstdint>

#include "hex/record_reader.h"
#include "image/byte_listing.h"
#include "image/image_writer.h"

namespace mendle {

// Where the records of some image kinds must stay: at most room image
// bytes from the base address. A record that would reach past them stops
// the run as soon as its header is read, naming what it ran past.
struct record_limit {
    uint64_t room = UINT64_MAX;  // none
    const char* end_name = "";   // "Record past the end of <end_name>"
    // A plain .TAP's code block, which records may run past: the first
    // that does is warned of, and none may run past the end of the input
    // (writer.record_end_name).
    uint64_t block_bytes = UINT64_MAX;
};

// Returns once the rest of the input after the end record is copied.
// With a listing (-check), each record's bytes that differ from the image
// are listed.
void run_merge(hex_reader& reader, image_writer& writer, uint16_t base_address, byte_listing* listing,
               const record_limit& limit = {});

}  // namespace mendle
