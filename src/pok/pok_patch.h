// Chosen trainers of a .POK file as an Intel HEX patch, after the checks,
// and the listing of a file's trainers.
#pragma once

#include <string>
#include <vector>

#include "pok/pok_file.h"

namespace mendle {

struct trainer_choice {
    unsigned long number;  // from 1, in file order
    bool has_value = false;
    unsigned value = 0;    // for its pokes of value 256
};

struct trainer_request {
    std::vector<trainer_choice> chosen;  // in command-line order
    bool undo = false;                   // each poke's original in place of its value
    unsigned record_length = 16;
};

// "1 name\n" a trainer, with what it asks or holds wrong.
std::string trainer_listing(const pok_file& file);

// The patch, after every check in order; a failed check is a fatal stop
// with its message. pok_name names the file in messages.
std::string trainer_patch(const pok_file& file, const trainer_request& request, const char* pok_name);

}  // namespace mendle
