// The image writer: every byte of the output goes through here. In tape
// mode put_image_byte also drives the checksum tracker.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/streams.h"
#include "image/checksum_tracker.h"

namespace mendle {

struct image_writer {
    output_stream* out = nullptr;
    input_stream* input = nullptr;  // the tracker drops the old checksum from it
    bool tape_mode = false;
    tape_tracker tracker;
    // Set for images that must not end early: the input ending where an
    // image byte is needed stops the run with this, status 3. Otherwise
    // the image is extended with zeros.
    const char* early_end_message = nullptr;
};

[[noreturn]] void stop_on_write_error();

inline void put_byte(image_writer& writer, unsigned value)
{
    output_stream& out = *writer.out;
    if (out.used == stream_buffer_size && !flush_output(out))
        stop_on_write_error();
    out.buffer[out.used++] = static_cast<unsigned char>(value);
}

// Untracked bulk write, as put_byte for each byte.
void put_bytes(image_writer& writer, const unsigned char* bytes, size_t count);

void put_image_bytes(image_writer& writer, const unsigned char* bytes, size_t count);

inline void put_image_byte(image_writer& writer, unsigned value)
{
    unsigned char byte = static_cast<unsigned char>(value);
    put_image_bytes(writer, &byte, 1);
}

// Copies up to count bytes of the input as image bytes; returns how many
// there were before the input ended.
uint64_t copy_image_bytes(image_writer& writer, uint64_t count);

void put_image_zeros(image_writer& writer, uint64_t count);

// The input ended where an image byte was needed: a fatal stop for an
// image that must not end early, nothing otherwise.
void image_input_ended(const image_writer& writer);

// Copies the rest of the input as image bytes.
void copy_rest_of_image(image_writer& writer);

}  // namespace mendle
