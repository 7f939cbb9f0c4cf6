// mendle-diff over a tape's code blocks: what a record may reach of a
// block's data, and -find over every block.
#pragma once

#include "compare/image_compare.h"
#include "tape/tape_walk.h"

namespace mendle {

// A code block chosen for its records (a .TZX's, or a .TAP's by -find or
// -file:) must be there whole; a plain .TAP patch runs on, but never past
// the tape's end.
feed_rules code_block_rules(const tape_format& format, bool chosen);

// -find: every code block's data bytes at the addresses its header
// gives, a record going where mendle would put it; each block that
// receives one gets mendle's checksum, any other keeps its own. With no
// difference at all the patch is the end record, which mendle applies as
// without -find: the first code block's checksum is then its to write.
void diff_found_blocks(image_pair& pair, tape_walk& walk);

}  // namespace mendle
