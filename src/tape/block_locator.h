// The tape walker: copies the leading blocks of a .TAP image, lists the
// headers it passes and arms the checksum tracker on the data block that
// follows the first Bytes header.
#pragma once

#include <cstdint>

#include "image/image_writer.h"

namespace mendle {

// Leaves the input just past that block's flag byte.
void find_bytes_block(image_writer& writer);

uint16_t copy_tape_word(image_writer& writer);

void copy_input_bytes(image_writer& writer, uint16_t count);

}  // namespace mendle
