// A tape block or disk file a record may go to, as the placing and the
// diff of such targets both see it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/load_range.h"

namespace mendle {

struct file_target {
    load_range range;
    uint32_t length;   // of its data
    std::string name;  // as -file: takes it, as stored
    // When a record first reaches it: the line that lists it ("File:
    // ..."), or with a fault in its data the message that stops the run
    // (status 3) instead.
    std::string listed;
    std::string unusable;
};

// The line that lists a target: "File:    NAME" and, for one that loads
// somewhere, " start,length".
inline std::string file_listing(const std::string& shown_name, bool loads, unsigned start, unsigned length)
{
    std::string line = "File:    ";
    line += shown_name;
    if (loads) {
        line += ' ';
        line += std::to_string(start);
        line += ',';
        line += std::to_string(length);
    }
    line += '\n';
    return line;
}

// The load ranges and lengths of a kind's own targets: a record reaches no
// further than the 64 KiB its addresses can name, however long the file.
template <typename target>
std::vector<file_target> file_targets_of(const std::vector<target>& targets)
{
    std::vector<file_target> files;
    for (const target& aim : targets)
        files.push_back({aim.range, std::min<uint32_t>(aim.length, aim.range.length), aim.name, {}, {}});
    return files;
}

}  // namespace mendle
