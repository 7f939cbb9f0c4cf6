// The .TZX walker: copies the signature and the blocks ahead of the code
// block, lists the headers it passes and arms the checksum tracker on the
// data block after the chosen Bytes header.
#pragma once

#include <cstdint>

#include "image/image_writer.h"
#include "tape/tape_header.h"

namespace mendle {

struct tzx_code_block {
    load_range header;   // of the header that chose it
    uint32_t data_bytes;  // between the flag and the checksum
    bool has_checksum;    // false for a block of fewer than 2 bytes
};

// Leaves the input just past the code block's flag byte, or past the
// whole block when it is too short to have a checksum.
tzx_code_block find_tzx_code_block(image_writer& writer, const code_block_choice& choice);

// Its two steps: the signature (a stop unless the input starts with
// one; nothing is read) ...
void check_tzx_signature(input_stream& in);
void copy_tzx_signature(image_writer& writer);

// ... then the blocks. With header_chosen the next data block is the
// code block, chosen by that header.
tzx_code_block walk_tzx_blocks(image_writer& writer, const code_block_choice& choice, bool header_chosen,
                               load_range chosen = {});

// True when the input's first bytes are a .TZX signature; reads ahead
// without consuming.
bool starts_as_tzx(input_stream& in);

}  // namespace mendle
