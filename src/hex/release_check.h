// What a patch's "Made for" lines ask of the image: each part they name
// must hold, as the image has it, the CRC-32 the patch was made from (the
// patch is then applied) or the one it gives (it is applied already).
// The kinds tell the parts they meet; the judgement comes once the run
// has read them all, before the output is final.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/streams.h"
#include "text/made_for.h"

namespace mendle {

struct release_check {
    std::vector<made_for_line> lines;
    std::vector<std::pair<std::string, uint32_t>> found;  // the parts met, each with its CRC in the image
    // a part whose bytes the input stream counts as they are taken
    std::string counting;
    input_stream* counted = nullptr;
};

// Whether a line names the part (never without a check).
bool names_part(const release_check* check, const std::string& part);

// The part, met with crc, when a line names it.
void note_part(release_check* check, const std::string& part, uint32_t crc);

// The CRC of the part the stream counted, noted once it is all taken (or
// the image has ended, for "the image").
void note_counted_part(release_check* check);

// When a line names the part, its next count bytes taken from in are
// counted (the part counted before is noted first).
void count_part(release_check* check, input_stream& in, const std::string& part, uint64_t count);

// Each line against the part met: "%s is not what this patch was made for
// (CRC-32 %08X, made for %08X)", or "%s is not in the image", status 1.
void judge_release(release_check* check);

}  // namespace mendle
