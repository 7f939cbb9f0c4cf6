#include "hex/patch_merge.h"

#include <algorithm>

#include "run/fatal_stop.h"

namespace mendle {

void run_merge(hex_reader& reader, image_writer& writer, uint16_t base_address)
{
    input_stream& input = *writer.input;
    uint16_t position = base_address;
    unsigned char record_data[255];
    reader.record_number = 0;

    for (;;) {
        record_header record = read_record_header(reader);
        if (record.is_end) {
            verify_checksum(reader);
            break;
        }

        // The gap up to the record: input bytes while there are any,
        // zeros past the end of the input.
        if (position < record.address) {
            uint16_t gap = static_cast<uint16_t>(record.address - position);
            uint64_t copied = copy_image_bytes(writer, gap);
            put_image_zeros(writer, gap - copied);
            position = record.address;
        }
        if (position > record.address)
            stop_run(1, "Line %ld: Records out of sequence at %x > %x\n",
                     reader.record_number, record.address, position);

        // Each data byte replaces one input byte, read before the byte is
        // decoded. Runs that cannot fail (input bytes and whole digit pairs
        // both in their buffers) go at once, the rest one by one.
        for (unsigned i = 0; i < record.length;) {
            size_t buffered = static_cast<size_t>(input.end - input.next);
            size_t run = read_hex_run(reader.text, record_data + i,
                                      std::min<size_t>(buffered, record.length - i));
            if (run > 0) {
                input.next += run;
                i += static_cast<unsigned>(run);
            } else {
                read_input_byte(input);
                record_data[i++] = read_hex_byte(reader.text);
            }
        }
        put_image_bytes(writer, record_data, record.length);
        verify_checksum(reader);  // after the write: a bad record stays in the output
        position = static_cast<uint16_t>(position + record.length);
    }

    copy_rest_of_image(writer);
}

}  // namespace mendle
