#include "hex/record_reader.h"

#include "hex/bank_space.h"
#include "io/fatal_stop.h"

namespace mendle {

void attach_hex_reader(hex_reader& reader, input_stream& source)
{
    reader.text = hex_text{};
    reader.text.source = &source;
    reader.record_number = 0;
    reader.extended_addresses = false;
    reader.origins = nullptr;
    reader.release = nullptr;
    reader.text_before_records = 0;
}

std::string read_text_before_first_record(hex_reader& reader)
{
    hex_text& hex = reader.text;
    if (hex.decoded || hex.mark_taken)
        return {};
    skipped_text skipped;
    hex.mark_taken = skip_past_record_mark(hex, &skipped);
    reader.text_before_records = skipped.count;
    return std::move(skipped.kept);
}

void next_record_mark(hex_reader& reader)
{
    if (!skip_past_record_mark(reader.text))
        stop_run(exit_status::refused, "Premature EOF; colon missing\n");
    reader.record_number += 1;
    // Cleared after the mark so that the sum covers this record alone, from its length byte on.
    reader.text.record_sum = 0;
}

record_header read_record_header(hex_reader& reader)
{
    next_record_mark(reader);
    unsigned char bytes[4];  // length, address high and low, type
    read_hex_bytes(reader.text, bytes, 4);
    record_header header;
    header.length = bytes[0];
    header.address = static_cast<uint16_t>(bytes[1] * 256 + bytes[2]);
    header.type = bytes[3];
    // The data of a type 4 record is still unread here, and read_data_record returns it like any
    // other, so callers that allow the type must look at header.type.
    if (header.type == extended_address_type && reader.extended_addresses) {
        if (header.length != 2 || header.address != 0)
            stop_run(exit_status::bad_hex, "Line %ld: Bad extended address record\n", reader.record_number);
        header.is_end = false;
        return header;
    }
    if (header.type > 1)
        stop_run(exit_status::refused, "Line %ld: Funny record type %d\n", reader.record_number, header.type);
    header.is_end = header.type == 1 || header.length == 0;
    return header;
}

bool read_data_record(hex_reader& reader, record_header& header, std::string& data)
{
    header = read_record_header(reader);
    if (header.is_end) {
        verify_checksum(reader);
        return false;
    }
    data.assign(header.length, '\0');
    read_hex_bytes(reader.text, reinterpret_cast<unsigned char*>(data.data()), header.length);
    verify_checksum(reader);
    return true;
}

uint16_t read_extended_address(hex_reader& reader)
{
    unsigned char word[2];
    read_hex_bytes(reader.text, word, 2);
    unsigned value = word[0] * 256u + word[1];
    verify_checksum(reader);
    if (value != 0 && value != bank_space_start >> 16 && value != (bank_space_end - 1) >> 16)
        stop_run(exit_status::refused, "Line %ld: No memory at extended address %04X\n", reader.record_number, value);
    return static_cast<uint16_t>(value);
}

void verify_checksum(hex_reader& reader)
{
    // The byte's value is not needed, as reading it adds it to record_sum: the end record 00 00 00
    // 01 FF adds up to 0x100, which is 0 in 8 bits.
    read_hex_byte(reader.text);
    if (reader.text.record_sum != 0)
        stop_run(exit_status::bad_hex, "Line %ld: Checksum error", reader.record_number);
}

}  // namespace mendle
