// The patch that turns one image into another: both read in step, each
// image kind walked as mendle walks it, the bytes a patch can reach fed
// to the record cutter and every other byte required to be equal.
#pragma once

#include "io/exit_status.h"
#include "io/streams.h"
#include "kinds/image_kinds.h"

namespace mendle {

// Writes the records and the end record to hex; success, or the
// status of the fatal stop, whose message is out. With ram_only (-ram),
// two snapshots are compared by their RAM alone.
exit_status make_patch(const image_settings& settings, unsigned record_length, input_stream& original,
                       input_stream& modified, output_stream& hex, bool ram_only = false);

}  // namespace mendle
