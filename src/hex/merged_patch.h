// Several hex files as one patch: each read whole and checked on its own
// (its own line numbers and order), then the bytes they all write put in
// address order, the window addresses before the bank space, and written
// out as one patch that the run reads as it reads a single file (its
// records as bytes rather than digits, decoded once already).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/fatal_stop.h"
#include "io/streams.h"
#include "text/made_for.h"

namespace mendle {

struct hex_file {
    const char* name;
    std::string text;
};

// What the image's kind asks of each file's records.
struct merge_rules {
    bool bank_space = false;     // type 4 records are taken (a snapshot)
    bool records_ascend = true;  // false: each record goes where its address is loaded (-find, a disk)
};

struct merged_patch {
    std::string text;                    // its records as bytes: a hex_text read decoded
    std::vector<record_origin> origins;  // of each record of text, by its number less one
    std::vector<made_for_line> made_for; // every file's "Made for" lines, each once
};

constexpr size_t largest_merged_hex = size_t{16} << 20;

// The rest of the stream, at most largest_merged_hex bytes: more is
// "Hex file too large for several patches", status 1. Call it with the
// file's name in origins_in_messages.
std::string read_hex_file(input_stream& in);

// Each file checked as the record reader and the rules say (every message
// then starts with its name); two files that write one byte with
// different values stop the run, at the first such byte in address order:
// "Patches %s and %s both write %x, with %02x and %02x", status 1. Where
// they write the same value, the first file's record is the one kept.
merged_patch merge_hex_files(const std::vector<hex_file>& files, const merge_rules& rules);

// Sets origins_in_messages for as long as it lives.
class origins_in_scope {
public:
    explicit origins_in_scope(const message_origins& origins) : saved(origins_in_messages)
    {
        origins_in_messages = origins;
    }
    origins_in_scope(const origins_in_scope&) = delete;
    origins_in_scope& operator=(const origins_in_scope&) = delete;
    ~origins_in_scope() { origins_in_messages = saved; }

private:
    message_origins saved;
};

}  // namespace mendle
