#include "hex/record_reader.h"

#include "run/fatal_stop.h"

namespace mendle {

void attach_hex_reader(hex_reader& reader, input_stream& source)
{
    reader.text = hex_text{};
    reader.text.source = &source;
    reader.record_number = 0;
}

void next_record_mark(hex_reader& reader)
{
    for (;;) {
        int c = next_text_char(reader.text);
        if (c == ':')
            break;
        if (c == end_of_text)
            stop_run(1, "Premature EOF; colon missing\n");
    }
    reader.record_number += 1;
    reader.text.record_sum = 0;
}

record_header read_record_header(hex_reader& reader)
{
    next_record_mark(reader);
    record_header header;
    header.length = read_hex_byte(reader.text);
    unsigned high = read_hex_byte(reader.text);
    unsigned low = read_hex_byte(reader.text);
    header.address = static_cast<uint16_t>(high * 256 + low);
    header.type = read_hex_byte(reader.text);
    if (header.type > 1)
        stop_run(1, "Line %ld: Funny record type %d\n", reader.record_number, header.type);
    header.is_end = header.type == 1 || header.length == 0;
    return header;
}

void verify_checksum(hex_reader& reader)
{
    read_hex_byte(reader.text);
    if (reader.text.record_sum != 0)
        stop_run(2, "Line %ld: Checksum error", reader.record_number);
}

}  // namespace mendle
