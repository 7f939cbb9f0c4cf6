/*
 * Copies a .TAP image from the writer's input to its output until the code block is entered.
 * walk_to_bytes_header passes blocks until a header is selected, then enter_code_block takes
 * whatever block comes next as the code block, so the two must run in that order. Both move the
 * one position in writer.input and expect it to stand on a length word.
 */
#include "tape/block_locator.h"

#include <algorithm>

#include "io/fatal_stop.h"
#include "tape/tape_header.h"

namespace mendle {

static void stop_on_short_tape()
{
    stop_run(3, "Premature EOF on .TAP file\n");
}

uint16_t copy_tape_word(image_writer& writer)
{
    int first = read_input_byte(*writer.input);
    // The second read is skipped once the first has failed, and neither byte is written until both
    // are there, so half a length word never reaches the output.
    int second = first < 0 ? -1 : read_input_byte(*writer.input);
    if (second < 0)
        stop_on_short_tape();
    put_byte(writer, static_cast<unsigned>(first));
    put_byte(writer, static_cast<unsigned>(second));
    return tape_word(static_cast<unsigned char>(first), static_cast<unsigned char>(second));
}

void copy_input_bytes(image_writer& writer, uint16_t count)
{
    input_stream& in = *writer.input;
    while (count > 0) {
        // A block longer than the bytes at hand is copied in several spans. The span never exceeds
        // count, so the subtraction below cannot wrap.
        size_t span = std::min<size_t>(input_available(in), count);
        if (span == 0)
            stop_run(3, "Unexpected end-of-file on input\n");
        put_bytes(writer, in.next, span);
        in.next += span;
        count = static_cast<uint16_t>(count - span);
    }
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

load_range walk_to_bytes_header(image_writer& writer, const code_block_choice& choice)
{
    unsigned char tape_header[tape_header_size];
    for (;;) {
        if (choice.by_address && input_available(*writer.input) == 0)
            stop_run(1, "No code block loads at %x on .TAP file\n", choice.address);
        uint16_t length = copy_tape_word(writer);
        // Length alone decides what is read as a header. Any other block is copied whole, which
        // leaves the input on the next length word.
        if (length != tape_header_size) {
            copy_input_bytes(writer, length);
            continue;
        }
        read_header_block(*writer.input, tape_header);
        put_image_bytes(writer, tape_header, tape_header_size);
        if (choice.list_headers)
            list_header(tape_header);
        if (header_selects(tape_header, choice))
            return header_range(tape_header);
    }
}

void enter_code_block(image_writer& writer)
{
    // The length counts the flag, so the tracker is armed before the flag is written.
    arm_tracker(writer.tracker, copy_tape_word(writer));
    int flag = read_input_byte(*writer.input);
    if (flag < 0)
        stop_on_short_tape();
    put_image_byte(writer, static_cast<unsigned>(flag));
}

uint16_t find_bytes_block(image_writer& writer, const code_block_choice& choice)
{
    load_range chosen = walk_to_bytes_header(writer, choice);
    enter_code_block(writer);
    return chosen.start;
}

}  // namespace mendle
