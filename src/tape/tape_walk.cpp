#include "tape/tape_walk.h"

#include <cstring>

#include "io/messages.h"
#include "tape/tzx_rules.h"

namespace mendle {

const char* short_tape_message(tape_format format)
{
    return format == tape_format::tzx ? messages::short_tzx : messages::short_tap;
}

void start_tape_walk(tape_walk& walk)
{
    if (walk.format != tape_format::tzx)
        return;
    input_stream& in = *walk.writer->input;
    check_tzx_signature(in);
    put_bytes(*walk.writer, buffered_input(in).first(tzx_signature_size));
    consume_input(in, tzx_signature_size);
}

bool next_tape_header(tape_walk& walk, unsigned char* header)
{
    return walk.format == tape_format::tzx ? next_tzx_header(*walk.writer, header)
                                           : next_tap_header(*walk.writer, header);
}

// A header-sized block that is a Bytes header is read ahead: with -find
// it may choose the block after it.
static void look_for_bytes_header(input_stream& in, code_block& block)
{
    if (!block.has_checksum || block.data_bytes != tape_header_size - 2)
        return;
    byte_span ahead = fill_input(in, tape_header_size - 1);
    if (ahead.size() < tape_header_size - 1)
        return;
    unsigned char header[tape_header_size];
    header[0] = block.flag;
    std::memcpy(header + 1, ahead.data(), tape_header_size - 1);
    block.is_bytes_header = is_bytes_header(header);
    block.own_range = header_range(header);
}

code_block enter_code_block(tape_walk& walk, const load_range& chosen)
{
    code_block block = walk.format == tape_format::tzx ? enter_tzx_block(*walk.writer) : enter_tap_block(*walk.writer);
    block.header = chosen;
    look_for_bytes_header(*walk.writer->input, block);
    return block;
}

}  // namespace mendle
