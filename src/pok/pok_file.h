// .POK trainer files over bytes: named trainers, each a list of pokes
// (bank, address, value, original). Read whole; nothing here touches a
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mendle {

struct pok_poke {
    unsigned long bank, address, value, original;  // as written; range-checked by the trainer
    long line;
};

inline constexpr unsigned long pok_no_bank_from = 8;  // banks 8-255: the address the machine sees
inline constexpr unsigned long pok_asks_value = 256;
inline constexpr size_t pok_largest_file = size_t{16} << 20;  // far beyond any trainer file

struct pok_trainer {
    std::string name;
    std::vector<pok_poke> pokes;
    long bad_line = 0;  // the first poke with a number out of range, or 0
    bool asks_value = false;  // a poke of value 256
};

struct pok_file {
    std::vector<pok_trainer> trainers;
    long fault_line = 0;  // a file that cannot be read as trainers: where, and what
    const char* fault = nullptr;
};

// Reads the text; a fault leaves fault set ("not a trainer line", "poke
// outside a trainer", "bad poke", "trainer without pokes").
pok_file read_pok(const std::string& text);

// A poke with every number in its range: a bank up to 255, an address up
// to 65535 (from 16384 without a bank), a value up to 256, an original up
// to 255.
bool poke_in_range(const pok_poke& poke);

}  // namespace mendle
