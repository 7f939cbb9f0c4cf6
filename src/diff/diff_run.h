// mendle-diff: writes the Intel HEX patch that mendle applies to one
// image to give another.
#pragma once

#include "io/exit_status.h"

namespace mendle {

// The whole program.
exit_status run_mendle_diff(int argc, const char* const* argv);

}  // namespace mendle
