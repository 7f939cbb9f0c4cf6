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
    checksum_tracker tracker;
    // Set for images that must not end early: the input ending where an
    // image byte is needed stops the run with this, status 3. Otherwise
    // the image is extended with zeros.
    const char* early_end_message = nullptr;
    uint64_t written = 0;  // bytes put so far
};

[[noreturn]] void stop_on_write_error();

inline void put_byte(image_writer& writer, unsigned value)
{
    if (!put_output_byte(*writer.out, static_cast<unsigned char>(value)))
        stop_on_write_error();
    ++writer.written;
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

// The input ended where an image byte was needed: a fatal stop for an
// image that must not end early, nothing otherwise.
void stop_unless_image_may_end(const image_writer& writer);

// Copies the rest of the input as image bytes.
void copy_rest_of_image(image_writer& writer);

}  // namespace mendle
