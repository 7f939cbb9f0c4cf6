// The patch merge: streams the input image to the output, replacing the
// bytes that the hex records name, in one pass over each.
#pragma once

#include <cstdint>

#include "hex/image_writer.h"
#include "hex/record_reader.h"

namespace mendle {

// Returns once the rest of the input after the end record is copied.
void run_merge(hex_reader& reader, image_writer& writer, uint16_t base_address);

}  // namespace mendle
