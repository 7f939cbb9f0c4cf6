// -list of a tape, .TAP or .TZX: every block in tape order, with what
// -find and -file: see in it.
#pragma once

#include "io/streams.h"

namespace mendle {

// Reads the tape to its end and lists each block on out; a tape cut
// short, or a .TZX block that cannot be walked, stops the run once the
// blocks before it are listed, with the message a patch gives.
void list_tap(input_stream& in, output_stream& out);
void list_tzx(input_stream& in, output_stream& out);

}  // namespace mendle
