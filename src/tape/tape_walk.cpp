#include "tape/tape_walk.h"

#include <cstring>

#include "io/messages.h"
#include "tape/tzx_rules.h"

namespace mendle {

const tape_format tap_format = {".TAP", messages::short_tap, "Unexpected end-of-file on input\n", false, nullptr, 0,
                                next_tap_header, enter_tap_block, copy_tap_rest_seeing};
const tape_format tzx_format = {".TZX", messages::short_tzx, messages::short_tzx, true, check_tzx_signature,
                                tzx_signature_size, next_tzx_header, enter_tzx_block, copy_tzx_rest_seeing};

const tape_format& format_of_tap(input_stream& in)
{
    return starts_as_tzx(in) ? tzx_format : tap_format;
}

void check_tape_signature(const tape_format& format, input_stream& in)
{
    if (format.check_signature)
        format.check_signature(in);
}

void start_tape_walk(tape_walk& walk)
{
    input_stream& in = *walk.writer->input;
    check_tape_signature(*walk.format, in);
    // The check above has stopped the run if fewer than signature_size bytes are buffered, so this
    // span is in range; for .TAP the size is 0 and nothing is copied.
    put_bytes(*walk.writer, buffered_input(in).first(walk.format->signature_size));
    consume_input(in, walk.format->signature_size);
}

bool next_tape_header(tape_walk& walk, unsigned char* header)
{
    return walk.format->next_header(*walk.writer, header);
}

// A header-sized block that is a Bytes header is read ahead: with -find
// it may choose the block after it.
static void look_for_bytes_header(input_stream& in, code_block& block)
{
    // data_bytes leaves out flag and checksum, so a 19-byte header shows as 17.
    if (!block.has_checksum || block.data_bytes != tape_header_size - 2)
        return;
    // The flag is already consumed, hence 18 bytes. They stay in the input to be copied later, and
    // a shorter tape just leaves the block unmarked.
    byte_span ahead = fill_input(in, tape_header_size - 1);
    if (ahead.size() < tape_header_size - 1)
        return;
    unsigned char* header = block.own_header;
    header[0] = block.flag;
    std::memcpy(header + 1, ahead.data(), tape_header_size - 1);
    block.header_sized = true;
    block.is_bytes_header = is_bytes_header(header);
    block.own_range = header_range(header);
}


void copy_rest_seeing_headers(tape_walk& walk, const header_seen& seen)
{
    walk.format->copy_rest_seeing(*walk.writer, seen);
    copy_rest_of_image(*walk.writer);  // what the walk left, if anything
}

code_block enter_code_block(tape_walk& walk, const load_range& chosen)
{
    code_block block = walk.format->enter_block(*walk.writer);
    block.header = chosen;
    block.number = walk.writer->tape_blocks;
    look_for_bytes_header(*walk.writer->input, block);
    return block;
}

}  // namespace mendle
