// The command line of mendle-pok: -tN, -tN:V, -undo, -lnnn, the POK file
// and the hex file.
#pragma once

#include "pok/pok_patch.h"

namespace mendle {

struct pok_settings {
    trainer_request request;
    const char* pok_name = nullptr;
    const char* hex_name = nullptr;  // none: standard output
};

extern const char pok_usage_text[];

// The text after -t: N, or N:V; false for anything else.
bool read_trainer_choice(std::string_view text, trainer_choice& choice);

// One of mendle-pok's options: -tN, -tN:V, -undo, -lnnn.
bool is_pok_option(std::string_view argument);

// False when the usage text is due: no name or more than two, a -t form
// that is not N or N:V, or a bad -l.
bool read_pok_command_line(int argc, const char* const* argv, pok_settings& settings);

}  // namespace mendle
