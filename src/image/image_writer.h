// The image writer: every byte of the output goes through here. While a
// tape block's checksum is tracked, put_image_bytes also drives the
// tracker and writes the new checksum in place of the old.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/checksum_tracker.h"
#include "io/streams.h"

namespace mendle {

struct image_writer {
    output_stream* out = nullptr;
    input_stream* input = nullptr;  // the tracker drops the old checksum from it
    bool tracks_checksum = false;   // a tape: image bytes pass the tracker
    unsigned tape_blocks = 0;       // a tape's blocks begun so far, as -list numbers them
    checksum_tracker tracker;
    // Set for images that must not end early: the input ending where an
    // image byte is needed stops the run with this, status 3. Otherwise
    // the image is extended with zeros.
    const char* early_end_message = nullptr;
    // Set for a plain .TAP patch, which runs on past its code block: the
    // input ending where a record needs a byte refuses the record
    // ("Line %ld: Record past the end of <record_end_name> at %x",
    // status 1), which the merge names here as it reads each.
    const char* record_end_name = nullptr;
    long record_line = 0;
    uint16_t record_address = 0;
    // Patching in place: input bytes taken as image bytes, records
    // written over them included, are held where they lie in the input's
    // buffer and written from there, without a copy, before anything else
    // is written and before the buffer is read into again.
    bool in_place = false;
    const unsigned char* held = nullptr;
    size_t held_count = 0;
    // The input byte taken last where a new checksum went in: the bytes
    // after a checksum in a record each replace the input byte after
    // their own place, and the record's last one this.
    int taken_for_checksum = -1;
};

// How many image bytes may still be written before a tracked checksum
// is due; no limit when none is tracked.
inline uint64_t image_bytes_before_checksum(const image_writer& writer)
{
    return writer.tracks_checksum ? bytes_before_checksum(writer.tracker) : UINT64_MAX;
}

[[noreturn]] void stop_on_write_error();

// Holds image bytes in the input's buffer from now on, where the input
// reads into a buffer of its own and the output keeps what it is given;
// ended by end_in_place.
void start_in_place(image_writer& writer);
void end_in_place(image_writer& writer);

// Writes out the held bytes, after what the output buffers; false with
// errno set when that fails.
bool write_held(image_writer& writer);

inline void flush_held(image_writer& writer)
{
    if (writer.held_count > 0 && !write_held(writer))
        stop_on_write_error();
}

// Takes the next count buffered input bytes, which may have been written
// over, as image bytes where they lie; count stops at the checksum, if it
// is tracked. In place only.
void hold_input(image_writer& writer, size_t count);

inline void put_byte(image_writer& writer, unsigned value)
{
    flush_held(writer);
    if (!put_output_byte(*writer.out, static_cast<unsigned char>(value)))
        stop_on_write_error();
}

// Untracked bulk write, as put_byte for each byte.
void put_bytes(image_writer& writer, byte_span bytes);

void put_image_bytes(image_writer& writer, byte_span bytes);

inline void put_image_byte(image_writer& writer, unsigned value)
{
    unsigned char byte = static_cast<unsigned char>(value);
    put_image_bytes(writer, {&byte, 1});
}

// Copies up to count bytes of the input as image bytes; returns how many
// there were before the input ended.
uint64_t copy_image_bytes(image_writer& writer, uint64_t count);

// Copies count bytes of the input unchanged and untracked; the input
// ending first is a fatal stop with message, status 3, after what there
// was is written.
void copy_input_or_stop(image_writer& writer, uint64_t count, const char* message);

void put_image_zeros(image_writer& writer, uint64_t count);

// The gap up to a record: count input bytes while there are any, zeros
// past the end of the input where the image may end early.
void copy_gap(image_writer& writer, uint64_t count);

// The input ended where an image byte was needed: a fatal stop for an
// image that must not end early or a record that must not extend it,
// nothing otherwise.
void stop_unless_image_may_end(const image_writer& writer);

// Copies the rest of a tracked block, its new checksum put in place of
// the old; nothing when none is tracked. The input may end first where
// the image may: false then.
bool finish_tracked_block(image_writer& writer);

// Copies the rest of the input as image bytes.
void copy_rest_of_image(image_writer& writer);

}  // namespace mendle
