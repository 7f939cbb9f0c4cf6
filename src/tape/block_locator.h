// The tape walker: copies the leading blocks of a .TAP image, lists the
// headers it passes and arms the checksum tracker on the data block that
// follows the chosen Bytes header.
#pragma once

#include <cstdint>

#include "image/image_writer.h"
#include "tape/tape_header.h"

namespace mendle {

// Leaves the input just past that block's flag byte; returns where the
// chosen header says the block loads.
uint16_t find_bytes_block(image_writer& writer, const code_block_choice& choice);

// Its two steps: copies blocks up to and including the chosen header ...
load_range walk_to_bytes_header(image_writer& writer, const code_block_choice& choice);

// ... then the next block's length word, which arms the tracker, and its
// flag byte.
void enter_code_block(image_writer& writer);

uint16_t copy_tape_word(image_writer& writer);

void copy_input_bytes(image_writer& writer, uint16_t count);

}  // namespace mendle
