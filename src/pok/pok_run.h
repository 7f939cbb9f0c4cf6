// mendle-pok: the trainers of a .POK file listed, or written as a patch.
#pragma once

#include <string>

#include "io/exit_status.h"
#include "pok/pok_command_line.h"

namespace mendle {

// The whole program.
exit_status run_mendle_pok(int argc, const char* const* argv);

// What the program writes for the .POK text: the listing without -t, the
// patch with it. A fault is a fatal stop with its message.
void make_trainer_text(const pok_settings& settings, const std::string& text, std::string& out);

}  // namespace mendle
