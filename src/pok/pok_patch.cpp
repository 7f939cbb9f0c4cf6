#include "pok/pok_patch.h"

#include <cstdio>
#include <map>

#include "hex/bank_space.h"
#include "hex/hex_writer.h"
#include "io/fatal_stop.h"
#include "text/record_size.h"

namespace mendle {

namespace {

// Where a poke lands: its own address without a bank, else its bank's
// place in the bank space.
uint32_t poke_address(const pok_poke& poke)
{
    if (poke.bank >= pok_no_bank_from)
        return static_cast<uint32_t>(poke.address);
    // Only the offset within the 16K bank counts: with bank 3, addresses 5 and 49157 are the same
    // byte.
    return bank_address(poke.bank, static_cast<uint32_t>(poke.address) & 0x3FFF);
}

// The RAM byte a poke names, whichever address it names it by: without
// a bank, 0x4000-0x7FFF is always bank 5 and 0x8000-0xBFFF bank 2.
uint32_t poked_ram_byte(const pok_poke& poke)
{
    // Address 32768 without a bank gives bank 2, offset 0, so it can clash with a poke of bank 2,
    // address 0. From 0xC000 up the poke does not tell which bank is meant, so the plain address
    // stays the key.
    if (poke.bank >= pok_no_bank_from && poke.address < 0xC000)
        return bank_address(poke.address < 0x8000 ? 5 : 2, static_cast<uint32_t>(poke.address) & 0x3FFF);
    return poke_address(poke);
}

struct poked_byte {
    unsigned value;
    unsigned long trainer;
};

// The chosen trainers, each once, ascending, with the value each gives
// for a poke that asks one (the last -t of it).
std::map<unsigned long, trainer_choice> chosen_trainers(const pok_file& file, const trainer_request& request,
                                                        const char* pok_name)
{
    std::map<unsigned long, trainer_choice> chosen;
    for (const trainer_choice& choice : request.chosen) {
        if (choice.number == 0 || choice.number > file.trainers.size())
            stop_run(exit_status::refused, "No trainer %lu in %s\n", choice.number, pok_name);
        // A later -t without a value leaves an earlier value alone: -t2:5 -t2 keeps 5, and -t2:5
        // -t2:9 gives 9.
        trainer_choice& kept = chosen[choice.number];
        kept.number = choice.number;
        if (choice.has_value) {
            kept.has_value = true;
            kept.value = choice.value;
        }
    }
    return chosen;
}

void check_trainer(const pok_trainer& trainer, const trainer_choice& choice, bool undo, const char* pok_name)
{
    if (trainer.bad_line != 0)
        stop_run(exit_status::refused, "%s: line %ld: bad poke\n", pok_name, trainer.bad_line);
    if (!undo && trainer.asks_value && !choice.has_value)
        stop_run(exit_status::refused, "Trainer %lu asks for a value: give it as -t%lu:V\n", choice.number,
                 choice.number);
    // An original of 0 is taken as not recorded, so one such poke refuses the undo of the whole
    // trainer.
    if (undo)
        for (const pok_poke& poke : trainer.pokes)
            if (poke.original == 0)
                stop_run(exit_status::refused, "Trainer %lu has no original value at %lu\n", choice.number,
                         poke.address);
}

void append_records(std::string& text, const std::map<uint32_t, poked_byte>& bytes, unsigned most)
{
    uint32_t upper = 0;
    unsigned char data[most_record_bytes];
    for (auto at = bytes.begin(); at != bytes.end();) {
        uint32_t start = at->first;
        size_t count = 0;
        do {
            data[count++] = static_cast<unsigned char>(at->second.value);
            ++at;
        } while (at != bytes.end() && at->first == start + count && count < most && ((start + count) & 0xFFFF) != 0);
        if (start >> 16 != upper) {
            upper = start >> 16;
            append_upper_word(text, static_cast<uint16_t>(upper));
        }
        append_hex_record(text, static_cast<uint16_t>(start), data, count);
    }
    text += end_record_text;
}

}  // namespace

std::string trainer_listing(const pok_file& file)
{
    std::string text;
    for (size_t i = 0; i < file.trainers.size(); ++i) {
        const pok_trainer& trainer = file.trainers[i];
        // The number shown is the one -t takes, counted from 1.
        text += std::to_string(i + 1) + " " + trainer.name;
        if (trainer.asks_value)
            text += " (asks a value)";
        if (trainer.bad_line != 0)
            text += " (bad poke at line " + std::to_string(trainer.bad_line) + ")";
        text += '\n';
    }
    return text;
}

std::string trainer_patch(const pok_file& file, const trainer_request& request, const char* pok_name)
{
    std::map<unsigned long, trainer_choice> chosen = chosen_trainers(file, request, pok_name);
    for (const auto& [number, choice] : chosen)
        check_trainer(file.trainers[number - 1], choice, request.undo, pok_name);
    std::map<uint32_t, poked_byte> bytes;
    std::map<uint32_t, poked_byte> ram_bytes;  // by the RAM byte, for the conflicts
    for (const auto& [number, choice] : chosen) {
        for (const pok_poke& poke : file.trainers[number - 1].pokes) {
            unsigned value = request.undo ? static_cast<unsigned>(poke.original)
                             : poke.value == pok_asks_value ? choice.value
                                                            : static_cast<unsigned>(poke.value);
            // Keyed by the address written, so one RAM byte poked through two addresses appears at
            // both. A repeat that try_emplace drops loses nothing: it has the same value or stops
            // below.
            bytes.try_emplace(poke_address(poke), poked_byte{value, number});
            auto [at, added] = ram_bytes.try_emplace(poked_ram_byte(poke), poked_byte{value, number});
            if (added || at->second.value == value)
                continue;  // the same value twice is one byte
            if (at->second.trainer == number)
                stop_run(exit_status::refused, "Trainer %lu pokes %lu twice with different values\n", number,
                         poke.address);
            stop_run(exit_status::refused, "Trainers %lu and %lu poke %lu with different values\n",
                     at->second.trainer, number, poke.address);
        }
    }
    std::string text;
    append_records(text, bytes, request.record_length);
    return text;
}

}  // namespace mendle
