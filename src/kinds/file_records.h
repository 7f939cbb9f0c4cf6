// Records placed into the blocks of a tape and the files of a disk: the
// checks every placing shares; each record in the first file whose load
// range holds its address (the rule of tapes too), or in the one file
// -file: names, with the messages of both; and the patch that mendle-diff
// makes for such files.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compare/image_compare.h"
#include "hex/record_reader.h"
#include "image/load_range.h"

namespace mendle {

struct file_target {
    load_range range;
    uint32_t length;   // of its data
    std::string name;  // as -file: takes it, as stored
};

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

// The load ranges and lengths of a kind's own targets: a record reaches no
// further than the 64 KiB its addresses can name, however long the file.
template <typename target>
std::vector<file_target> file_targets_of(const std::vector<target>& targets)
{
    std::vector<file_target> files;
    for (const target& aim : targets)
        files.push_back({aim.range, std::min<uint32_t>(aim.length, aim.range.length), aim.name});
    return files;
}

// The warning that address, which the chosen target takes, is loaded by
// later ones too: once for each pair of targets in warned.
void warn_of_other_holders(const std::vector<file_target>& targets, size_t chosen, uint16_t address,
                           std::set<std::pair<size_t, size_t>>& warned);

// Reads every record and places it: "No file loads at %x on %s file",
// "Records out of sequence", "Record past the end of NAME", status 1.
// With by_name the one target takes every record, at its offset from the
// target's first address; otherwise each goes to the first target holding
// its address. first_reached(target) runs once a target, when a record first
// reaches it (to list it, to judge its data).
std::vector<placed_record> place_file_records(hex_reader& reader, const std::vector<file_target>& targets,
                                              bool by_name, const char* disk_name,
                                              const std::function<void(size_t target)>& first_reached);

// mendle-diff over such files: position(target, offset) tells where a
// data byte lies in the images (SIZE_MAX for one a patch cannot have).
// The bytes a record can reach are those of each target whose address no
// earlier target holds; everything else must be equal, but for bytes
// ignored(at) lets pass (an archive's sum). The records follow the
// targets in order, each in its byte order. True when some byte differs.
// A difference that no target reaches names, with file_reaching(at),
// the file -file: would reach it in (empty for none).
bool diff_file_targets(image_pair& pair, const std::string& original, const std::string& modified,
                       const std::vector<file_target>& targets,
                       const std::function<size_t(size_t target, uint32_t offset)>& position,
                       const std::function<bool(size_t at)>& ignored,
                       const std::function<std::string(size_t at)>& file_reaching);

}  // namespace mendle
