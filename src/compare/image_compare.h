// Two images read in step for the patch maker: the bytes a patch can
// reach fed to the record cutter, every other byte required to be equal,
// each fault reported at the first byte in stream order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compare/record_cutter.h"
#include "io/streams.h"
#include "snapshot/snapshot_ram.h"
#include "text/made_for.h"

namespace mendle {

struct image_pair {
    input_stream* original = nullptr;
    input_stream* modified = nullptr;
    uint64_t modified_offset = 0;  // bytes of the modified image taken so far
    // -ram: two snapshots' RAM alone, whatever their headers and how
    // their pages are stored
    bool ram_only = false;
    record_cutter cutter;
    // Where a difference no patch reaches lies when -file: would reach it:
    // the name as -file: takes it, for the message's second line.
    std::string difference_in;
    // The "Made for" lines: each part the records reach, in their order
    // (not with -nocrc).
    bool writes_made_for = false;
    std::vector<made_for_line> made_for;
    // a part both images' streams count as their bytes are taken
    std::string counting;
    uint64_t counting_length = 0;
    uint64_t differences_before = 0;
};

// The part's next count bytes of both images counted, when lines are
// written (the part counted before is finished first).
void count_pair_part(image_pair& pair, const std::string& part, uint64_t count);

// The part counted, given a line when the patch's records reached it.
void finish_pair_part(image_pair& pair);

// A part both images hold in memory: a line when the records reach it.
void note_pair_part(image_pair& pair, const std::string& part, bool reached, uint32_t length, uint32_t original_crc,
                    uint32_t modified_crc);

// "Images differ where no patch can reach, at offset %llu", and "The
// difference is in %s: give -file:%s" when difference_in names a file.
[[noreturn]] void stop_unreachable(const image_pair& pair);
[[noreturn]] void stop_shorter();

// The walks of the original write what mendle would copy unchanged into
// this sink, which requires the modified image to hold the same bytes
// there; attached unbuffered, it compares each byte as it is written.
class compare_sink final : public byte_sink {
public:
    explicit compare_sink(image_pair& pair) : pair(pair) {}
    bool take(byte_span bytes) override;

private:
    image_pair& pair;
};

struct feed_rules {
    bool extends = false;                       // bytes past the original's end are reachable
    const char* original_ends_early = nullptr;  // the fault when the original ends inside the region
};

// Feeds the cutter up to count reachable bytes from here, fewer when both
// images end first; returns how many.
uint64_t feed_reachable(image_pair& pair, uint64_t count, const feed_rules& rules);

// Up to count bytes must be equal; fewer when the original ends first.
void compare_bytes(image_pair& pair, uint64_t count);

// Everything from here on must be equal.
void compare_rest(image_pair& pair);

// The checksum byte of a tape's code block takes no address, and mendle
// writes its own: the modified image's is passed over, whatever it holds.
void pass_checksum(image_pair& pair, const char* original_ends_early);

// Two images in memory, both of whose bytes are all reachable from base:
// the cutter is fed them; they must be of one size.
void diff_memory(image_pair& pair, const std::string& original, const std::string& modified, uint16_t base);

// Two snapshots' RAM, holding the same banks: the views from their
// visible bases, then through the bank space the banks that are not
// shown. Each difference in a shown bank goes through its view.
void diff_snapshot_ram(image_pair& pair, const snapshot_ram& original, const snapshot_ram& modified);

}  // namespace mendle
