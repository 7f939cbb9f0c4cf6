// .TZX: a signature, then blocks that each start with an ID byte; the
// standard, turbo and pure data blocks hold .TAP blocks.
#include <cstring>

#include "io/fatal_stop.h"
#include "io/messages.h"
#include "tape/tape_walk.h"
#include "tape/tzx_rules.h"

namespace mendle {

[[noreturn]] static void stop_on_short_tzx()
{
    stop_run(exit_status::broken_io, "%s", messages::short_tzx);
}

[[noreturn]] static void stop_on_unsupported(uint8_t id)
{
    stop_run(exit_status::refused, "Unsupported block %02X on .TZX file\n", id);
}

bool starts_as_tzx(input_stream& in)
{
    byte_span ahead = fill_input(in, sizeof tzx_signature);
    return ahead.size() >= sizeof tzx_signature && std::memcmp(ahead.data(), tzx_signature, sizeof tzx_signature) == 0;
}

void check_tzx_signature(input_stream& in)
{
    byte_span held = fill_input(in, tzx_signature_size);
    for (size_t i = 0; i < tzx_signature_size; ++i) {
        if (i >= held.size())
            stop_on_short_tzx();
        if (i < sizeof tzx_signature && held[i] != tzx_signature[i])
            stop_run(exit_status::refused, "Not a .TZX file\n");
    }
}

// All of count bytes, or a fatal stop before any of them is written.
static void read_whole(input_stream& in, unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        int c = read_input_byte(in);
        if (c < 0)
            stop_on_short_tzx();
        bytes[i] = static_cast<unsigned char>(c);
    }
}

// A block's ID and the body bytes that tell its length.
struct block_start {
    unsigned char bytes[1 + tzx_most_known_bytes];
    size_t known = 0;
    uint64_t content = 0;  // the body after them: for data blocks, flag, data and checksum

    uint8_t id() const { return bytes[0]; }
    const unsigned char* body() const { return bytes + 1; }
};

// False at the end of the tape, between blocks.
static bool read_block_start(input_stream& in, block_start& start)
{
    int id = read_input_byte(in);
    if (id < 0)
        return false;
    start.bytes[0] = static_cast<unsigned char>(id);
    if (tzx_length_in_doubt(start.id()))
        stop_on_unsupported(start.id());
    tzx_length_rule rule = tzx_rule(start.id());
    start.known = tzx_known_bytes(rule);
    read_whole(in, start.bytes + 1, start.known);
    start.content = tzx_body_length(rule, start.body()) - start.known;
    return true;
}

bool next_tzx_header(image_writer& writer, unsigned char* header)
{
    input_stream& in = *writer.input;
    block_start start;
    while (read_block_start(in, start)) {
        ++writer.tape_blocks;
        bool is_header = tzx_is_data_block(start.id()) && start.content == tape_header_size &&
                         tzx_whole_bytes(start.id(), start.body());
        if (is_header)
            read_whole(in, header, tape_header_size);
        put_bytes(writer, {start.bytes, 1 + start.known});
        if (is_header) {
            put_bytes(writer, {header, tape_header_size});
            return true;
        }
        copy_input_or_stop(writer, start.content, messages::short_tzx);
    }
    return false;
}

code_block enter_tzx_block(image_writer& writer)
{
    input_stream& in = *writer.input;
    block_start start;
    for (;;) {
        if (!read_block_start(in, start))
            stop_on_short_tzx();
        ++writer.tape_blocks;
        bool carries_data = tzx_carries_data(start.id());
        if (carries_data && (!tzx_is_data_block(start.id()) || !tzx_whole_bytes(start.id(), start.body())))
            stop_on_unsupported(start.id());  // before any of it is written
        put_bytes(writer, {start.bytes, 1 + start.known});
        if (carries_data)
            break;
        copy_input_or_stop(writer, start.content, messages::short_tzx);
    }
    code_block block;
    if (start.content < 2) {
        copy_input_or_stop(writer, start.content, messages::short_tzx);
        return block;
    }
    start_block(writer.tracker, static_cast<uint32_t>(start.content));
    int flag = read_input_byte(in);
    if (flag < 0)
        stop_on_short_tzx();
    put_image_byte(writer, static_cast<unsigned>(flag));
    block.data_bytes = static_cast<uint32_t>(start.content - 2);
    block.has_checksum = true;
    block.flag = static_cast<uint8_t>(flag);
    return block;
}

void copy_tzx_rest_seeing(image_writer& writer, const header_seen& seen)
{
    for (;;) {
        byte_span ahead = fill_input(*writer.input, 1 + tzx_most_known_bytes + tape_header_size);
        if (ahead.empty() || tzx_length_in_doubt(ahead[0]))
            return;
        tzx_length_rule rule = tzx_rule(ahead[0]);
        size_t known = tzx_known_bytes(rule);
        if (ahead.size() < 1 + known)
            return;
        const unsigned char* body = ahead.data() + 1;
        uint64_t content = tzx_body_length(rule, body) - known;
        if (tzx_is_data_block(ahead[0]) && content == tape_header_size && tzx_whole_bytes(ahead[0], body) &&
            ahead.size() >= 1 + known + tape_header_size)
            seen(body + known);
        uint64_t block = 1 + known + content;
        if (copy_image_bytes(writer, block) < block)
            return;
    }
}

}  // namespace mendle
