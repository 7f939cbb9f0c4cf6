// The record level of the hex reader: record marks, headers, the type
// check and the checksum. Intel HEX with 16-bit addresses, types 0 and 1,
// and for snapshots type 4, the extended linear address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hex/hex_text.h"
#include "io/fatal_stop.h"

namespace mendle {

struct record_header {
    uint8_t length;
    uint16_t address;
    uint8_t type;
    bool is_end;  // type 1, or type 0 with no data
};

inline constexpr uint8_t extended_address_type = 4;

struct hex_reader {
    hex_text text;
    long record_number = 0;  // records read so far, quoted as "Line %d"
    bool extended_addresses = false;  // type 4 records are taken, not refused
    // A merged patch of several hex files: which one each record comes
    // from, by record_number less one. None for a single file.
    const std::vector<record_origin>* origins = nullptr;
    // The parts of the image the patch's "Made for" lines name, when they
    // are to be checked (not with -nocrc).
    struct release_check* release = nullptr;
    uint64_t text_before_records = 0;  // the bytes read_text_before_first_record took
};

void attach_hex_reader(hex_reader& reader, input_stream& source);

// The text before the first record, up to its ':' (of which the first
// MiB is kept), for the "Made for" lines; the ':' is taken, and the first
// record is read on from it. Nothing for a merged patch.
std::string read_text_before_first_record(hex_reader& reader);

// Skips to the next ':' and counts the record. No further ':' before the
// text ends is a fatal stop.
void next_record_mark(hex_reader& reader);

// next_record_mark, the four header bytes and the type check.
record_header read_record_header(hex_reader& reader);

// The rest of a type 4 record, its header read: the upper word it gives,
// which must be 0 (the Spectrum's addresses) or the bank space's ("Line
// %ld: No memory at extended address %04X", status 1).
uint16_t read_extended_address(hex_reader& reader);

// Reads the checksum byte; the record must then add up to 0.
void verify_checksum(hex_reader& reader);

// The next data record whole, checked: its header and bytes; false once
// the end record is read and checked.
bool read_data_record(hex_reader& reader, record_header& header, std::string& data);

}  // namespace mendle
