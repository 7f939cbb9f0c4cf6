// The .TZX walker: copies the signature and the blocks ahead of the code
// block, lists the headers it passes and arms the checksum tracker on the
// data block after the chosen Bytes header.
#pragma once

#include <cstdint>

#include "image/image_writer.h"
#include "tape/tape_header.h"

namespace mendle {

struct tzx_code_block {
    uint16_t load_address;  // from the header that chose it
    uint32_t data_bytes;    // between the flag and the checksum
};

// Leaves the input just past the code block's flag byte, or past the
// whole block when it is too short to have a checksum.
tzx_code_block find_tzx_code_block(image_writer& writer, const code_block_choice& choice);

// True when the input's first bytes are a .TZX signature; reads ahead
// without consuming.
bool starts_as_tzx(input_stream& in);

}  // namespace mendle
