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

}  // namespace mendle
