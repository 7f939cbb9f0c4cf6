// .TAP: a chain of blocks, each a length word, then flag, data and
// checksum.
#include "io/fatal_stop.h"
#include "io/messages.h"
#include "tape/tape_walk.h"

namespace mendle {

[[noreturn]] static void stop_on_short_tape()
{
    stop_run(exit_status::broken_io, "%s", messages::short_tap);
}

// Begins a block: its length word.
static uint16_t copy_tape_word(image_writer& writer)
{
    ++writer.tape_blocks;
    int first = read_input_byte(*writer.input);
    int second = first < 0 ? -1 : read_input_byte(*writer.input);
    if (second < 0)
        stop_on_short_tape();
    put_byte(writer, static_cast<unsigned>(first));
    put_byte(writer, static_cast<unsigned>(second));
    return tape_word(static_cast<unsigned char>(first), static_cast<unsigned char>(second));
}

// A whole 19-byte block, or none of it: a short one is a fatal stop
// before any of its bytes is written.
static void read_header_block(input_stream& in, unsigned char* block)
{
    for (size_t i = 0; i < tape_header_size; ++i) {
        int c = read_input_byte(in);
        if (c < 0)
            stop_on_short_tape();
        block[i] = static_cast<unsigned char>(c);
    }
}

bool next_tap_header(image_writer& writer, unsigned char* header)
{
    for (;;) {
        if (input_bytes(*writer.input).empty())
            return false;
        uint16_t length = copy_tape_word(writer);
        if (length == tape_header_size) {
            read_header_block(*writer.input, header);
            put_image_bytes(writer, {header, tape_header_size});
            return true;
        }
        copy_input_or_stop(writer, length, tap_format.short_block);
    }
}

code_block enter_tap_block(image_writer& writer)
{
    uint16_t length = copy_tape_word(writer);
    start_block(writer.tracker, length);
    int flag = read_input_byte(*writer.input);
    if (flag < 0)
        stop_on_short_tape();
    put_image_byte(writer, static_cast<unsigned>(flag));
    code_block block;
    block.has_checksum = length >= 2;
    block.data_bytes = block.has_checksum ? length - 2u : 0;
    block.flag = static_cast<uint8_t>(flag);
    return block;
}

void copy_tap_rest_seeing(image_writer& writer, const header_seen& seen)
{
    for (;;) {
        byte_span ahead = fill_input(*writer.input, 2 + tape_header_size);
        if (ahead.size() < 2)
            return;
        uint16_t length = tape_word(ahead[0], ahead[1]);
        if (length == tape_header_size && ahead.size() >= 2 + tape_header_size)
            seen(ahead.data() + 2);
        uint64_t block = 2u + length;
        if (copy_image_bytes(writer, block) < block)
            return;
    }
}

}  // namespace mendle
