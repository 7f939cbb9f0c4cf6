#include "compare/file_compare.h"

#include <algorithm>

#include "io/fatal_stop.h"

namespace mendle {

bool diff_file_targets(image_pair& pair, const std::string& original, const std::string& modified,
                       const std::vector<file_target>& targets,
                       const std::function<size_t(size_t target, uint32_t offset)>& position,
                       const std::function<bool(size_t at)>& ignored,
                       const std::function<std::string(size_t at)>& file_reaching)
{
    std::vector<std::vector<size_t>> reach(targets.size());
    std::vector<char> reachable(original.size(), 0);
    for (size_t t = 0; t < targets.size(); ++t) {
        for (uint32_t offset = 0; offset < targets[t].length; ++offset) {
            size_t at = position(t, offset);
            uint16_t address = static_cast<uint16_t>(targets[t].range.start + offset);
            for (size_t before = 0; before < t && at != SIZE_MAX; ++before)
                if (range_holds(targets[before].range, address))
                    at = SIZE_MAX;  // mendle would put the record there
            if (at != SIZE_MAX && at >= original.size())
                at = SIZE_MAX;
            reach[t].push_back(at);
            if (at != SIZE_MAX)
                reachable[at] = 1;
        }
    }
    for (size_t at = 0; at < std::min(original.size(), modified.size()); ++at)
        if (original[at] != modified[at] && !reachable[at] && !ignored(at)) {
            pair.modified_offset = at;
            pair.difference_in = file_reaching(at);
            stop_unreachable(pair);
        }
    if (original.size() != modified.size()) {
        pair.modified_offset = std::min(original.size(), modified.size());
        stop_unreachable(pair);
    }
    record_cutter& cutter = pair.cutter;
    cutter.carries_wrap = false;
    for (size_t t = 0; t < targets.size(); ++t) {
        start_block_at(cutter, targets[t].range.start);
        for (size_t at : reach[t]) {
            if (at == SIZE_MAX)
                skip_bytes(cutter, 1);
            else
                note_byte(cutter, static_cast<unsigned char>(modified[at]), original[at] != modified[at]);
        }
    }
    finish_open_record(cutter);
    return cutter.differences > 0;
}

}  // namespace mendle
