// Records placed into the blocks of a tape and the files of a disk: the
// checks every placing shares; each record in the first file whose load
// range holds its address (the rule of tapes too), or in the one file
// -file: names, with the messages of both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hex/record_reader.h"
#include "image/file_target.h"

namespace mendle {

// How the records find their target: each the first that loads its
// address, or all the one -file: names.
enum class file_choice { by_address, by_name };

// By name when -file: gives one.
inline file_choice file_choice_for(const char* file_name)
{
    return file_name ? file_choice::by_name : file_choice::by_address;
}

// "No file NAME on .DSK file", then the names -file: takes ("Files: ...")
// when there are any: status 1.
[[noreturn]] void stop_on_no_file(const char* name, const char* image_name, const std::vector<std::string>& names);

// Where a record of count bytes at address lies in what loads at range
// (a tape block, a file), next being the offset after the record before:
// its offset, after the checks they share. Below next (by offset from the
// start, wrapping as addresses do), or below the start outside the range,
// is "Records out of sequence"; past length is "Record past the end of
// <end_name>".
uint32_t offset_for_record(const load_range& range, uint32_t next, uint32_t length, uint16_t address, size_t count,
                           long line, const char* end_name);

struct placed_record {
    size_t target;
    uint32_t offset;  // in the target's data
    uint16_t address;
    std::string data;
};

// The pairs of targets (the chosen, the other) already warned of.
using warned_pairs = std::set<std::pair<size_t, size_t>>;

// The warning that address, which the chosen target takes, is loaded by
// the other too, naming the -file: that picks it: once for each pair.
void warn_of_two_holders(warned_pairs& warned, size_t chosen, size_t other, uint16_t address,
                         const std::string& chosen_name, const std::string& other_name);

// Reads every record and places it: "No file loads at %x on %s file",
// "Records out of sequence", "Record past the end of NAME", status 1.
// By name the one target takes every record, at its offset from the
// target's first address; otherwise each goes to the first target holding
// its address. When a record first reaches a target, its listed line
// goes out, or its unusable message stops the run.
std::vector<placed_record> place_file_records(hex_reader& reader, const std::vector<file_target>& targets,
                                              file_choice choice, const char* disk_name);

}  // namespace mendle
