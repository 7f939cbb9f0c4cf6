// The walk of a tape, .TAP or .TZX, from its start to the code block: the
// blocks on the way are copied unchanged, a header at a time, and the
// code block is entered with its checksum tracked. The caller lists the
// headers and chooses the block.
#pragma once

#include <cstdint>
#include <functional>

#include "image/image_writer.h"
#include "tape/tape_header.h"

namespace mendle {

struct code_block;

// Told of each header block a walk passes: its tape_header_size bytes.
using header_seen = std::function<void(const unsigned char* header)>;

// Where .TAP and .TZX differ, a row each.
struct tape_format {
    const char* name;           // ".TAP", ".TZX": in messages
    const char* short_message;  // "Premature EOF on .TAP file\n"
    const char* short_block;    // a block ahead of the code block cut short
    // .TZX: the code block must be there whole and hold the records;
    // a .TAP patch runs on into what follows and extends the tape
    bool whole_code_block;
    // the signature: a stop unless the input starts with one, read ahead;
    // null for none
    void (*check_signature)(input_stream& in);
    size_t signature_size;
    // the next header block, copying what lies before it; the code block
    bool (*next_header)(image_writer& writer, unsigned char* header);
    code_block (*enter_block)(image_writer& writer);
    // the rest of the tape copied as it is, each header on the way seen
    void (*copy_rest_seeing)(image_writer& writer, const header_seen& seen);
};

extern const tape_format tap_format, tzx_format;

// The format a -tap tape is read as: .TZX when it starts as one.
const tape_format& format_of_tap(input_stream& in);

struct tape_walk {
    image_writer* writer = nullptr;
    const tape_format* format = &tap_format;
};

// The block the walk entered, as both formats describe it.
struct code_block {
    load_range header;          // of the header it follows
    unsigned number = 0;        // in tape order, as -list numbers the blocks
    uint32_t data_bytes = 0;    // between the flag and the checksum
    bool has_checksum = false;  // false for a block of fewer than 2 bytes
    uint8_t flag = 0;
    // It is itself a Bytes header: a header-sized block whose bytes, read
    // ahead, say so. Its own load range then.
    bool is_bytes_header = false;
    load_range own_range;
    // A header-sized block read ahead: its bytes, for the listing.
    bool header_sized = false;
    unsigned char own_header[tape_header_size] = {};
};

// True when the input's first bytes are a .TZX signature; reads ahead
// without consuming.
bool starts_as_tzx(input_stream& in);

// For .TZX, the signature: a stop unless the input starts with one;
// nothing is read.
void check_tzx_signature(input_stream& in);

// The format's signature checked, when it has one.
void check_tape_signature(const tape_format& format, input_stream& in);

// Copies the signature of a .TZX tape; nothing for .TAP.
void start_tape_walk(tape_walk& walk);

// Copies blocks up to and including the next header block (flag, type,
// name and parameters: tape_header_size bytes) and gives its bytes;
// false when the tape ends between blocks first.
bool next_tape_header(tape_walk& walk, unsigned char* header);

// Copies up to and including the flag of the block that follows as the
// code block of chosen, with the writer tracking its checksum; the whole
// block when it is too short to have one. The tape ending first is a
// premature end.
code_block enter_code_block(tape_walk& walk, const load_range& chosen);

// Copies the rest of the tape byte for byte as copy_rest_of_image does,
// from between two blocks, showing seen each header block on the way;
// from where the rest cannot be walked (cut short, a block whose length is
// in doubt) it is copied as it is, without a message.
void copy_rest_seeing_headers(tape_walk& walk, const header_seen& seen);

// The format-specific halves.
bool next_tap_header(image_writer& writer, unsigned char* header);
code_block enter_tap_block(image_writer& writer);
bool next_tzx_header(image_writer& writer, unsigned char* header);
code_block enter_tzx_block(image_writer& writer);
void copy_tap_rest_seeing(image_writer& writer, const header_seen& seen);
void copy_tzx_rest_seeing(image_writer& writer, const header_seen& seen);

}  // namespace mendle
