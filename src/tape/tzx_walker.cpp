#include "tape/tzx_walker.h"

#include <algorithm>
#include <cstring>

#include "io/fatal_stop.h"
#include "tape/tzx_rules.h"

namespace mendle {

[[noreturn]] static void stop_on_short_tzx()
{
    stop_run(3, "Premature EOF on .TZX file\n");
}

[[noreturn]] static void stop_on_unsupported(uint8_t id)
{
    stop_run(1, "Unsupported block %02X on .TZX file\n", id);
}

bool starts_as_tzx(input_stream& in)
{
    return fill_input(in, sizeof tzx_signature) >= sizeof tzx_signature &&
           std::memcmp(in.next, tzx_signature, sizeof tzx_signature) == 0;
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

void check_tzx_signature(input_stream& in)
{
    size_t held = fill_input(in, tzx_signature_size);
    for (size_t i = 0; i < tzx_signature_size; ++i) {
        if (i >= held)
            stop_on_short_tzx();
        if (i < sizeof tzx_signature && in.next[i] != tzx_signature[i])
            stop_run(1, "Not a .TZX file\n");
    }
}

void copy_tzx_signature(image_writer& writer)
{
    input_stream& in = *writer.input;
    check_tzx_signature(in);
    put_bytes(writer, in.next, tzx_signature_size);
    in.next += tzx_signature_size;
}

static void copy_body(image_writer& writer, uint64_t count)
{
    input_stream& in = *writer.input;
    while (count > 0) {
        size_t span = static_cast<size_t>(std::min<uint64_t>(input_available(in), count));
        if (span == 0)
            stop_on_short_tzx();
        put_bytes(writer, in.next, span);
        in.next += span;
        count -= span;
    }
}

tzx_code_block find_tzx_code_block(image_writer& writer, const code_block_choice& choice)
{
    copy_tzx_signature(writer);
    return walk_tzx_blocks(writer, choice, false);
}

tzx_code_block walk_tzx_blocks(image_writer& writer, const code_block_choice& choice, bool header_chosen,
                               load_range chosen)
{
    input_stream& in = *writer.input;
    unsigned char start[1 + 20];  // the ID, then the body bytes that tell its length
    for (;;) {
        int id = read_input_byte(in);
        if (id < 0) {
            if (choice.by_address)
                stop_run(1, "No code block loads at %x on .TZX file\n", choice.address);
            stop_on_short_tzx();
        }
        start[0] = static_cast<unsigned char>(id);
        if (tzx_length_in_doubt(start[0]))
            stop_on_unsupported(start[0]);
        tzx_length_rule rule = tzx_rule(start[0]);
        size_t known = tzx_known_bytes(rule);
        unsigned char* body = start + 1;
        read_whole(in, body, known);
        uint64_t length = tzx_body_length(rule, body);
        uint64_t content = length - known;  // for data blocks

        if (header_chosen && tzx_carries_data(start[0])) {
            if (!tzx_is_data_block(start[0]) || !tzx_whole_bytes(start[0], body))
                stop_on_unsupported(start[0]);
            put_bytes(writer, start, 1 + known);
            if (content < 2) {
                copy_body(writer, content);
                return {chosen, 0, false};
            }
            arm_tracker(writer.tracker, static_cast<uint32_t>(content));
            int flag = read_input_byte(in);
            if (flag < 0)
                stop_on_short_tzx();
            put_image_byte(writer, static_cast<unsigned>(flag));
            return {chosen, static_cast<uint32_t>(content - 2), true};
        }

        if (!header_chosen && tzx_is_data_block(start[0]) && content == tape_header_size &&
            tzx_whole_bytes(start[0], body)) {
            unsigned char header[tape_header_size];
            read_whole(in, header, tape_header_size);
            put_bytes(writer, start, 1 + known);
            put_bytes(writer, header, tape_header_size);
            if (choice.list_headers)
                list_header(header);
            if (header_selects(header, choice)) {
                header_chosen = true;
                chosen = header_range(header);
            }
            continue;
        }
        put_bytes(writer, start, 1 + known);
        copy_body(writer, content);
    }
}

}  // namespace mendle
