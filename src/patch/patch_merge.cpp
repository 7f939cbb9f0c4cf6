#include "patch/patch_merge.h"

#include <algorithm>

#include "io/fatal_stop.h"
#include "text/record_size.h"

namespace mendle {

// The record decoded straight over the input bytes it replaces, all in
// the buffer and ending before a tracked checksum: nothing it holds is
// then written before it is whole, nor is the input read in its middle.
static bool record_fits_in_place(const image_writer& writer, unsigned length)
{
    // (not while the input's bytes are counted: they must be taken as the image holds them)
    return writer.in_place && buffered_input(*writer.input).size() >= length &&
           image_bytes_before_checksum(writer) > length && !input_crc_running(*writer.input);
}

static void patch_record_in_place(hex_reader& reader, image_writer& writer, unsigned length)
{
    read_hex_bytes(reader.text, writable_input(*writer.input), length);
    hold_input(writer, length);
}

// Otherwise each data byte replaces one input byte, read before the byte
// is decoded and kept in image_bytes (-1 past the end). Runs that cannot
// fail (input bytes and whole digit pairs both in their buffers) go at
// once, the rest one by one; then the record is written whole.
static void copy_record(hex_reader& reader, image_writer& writer, unsigned length, unsigned char* record_data,
                        int* image_bytes)
{
    input_stream& input = *writer.input;
    for (unsigned i = 0; i < length;) {
        byte_span buffered = buffered_input(input);
        size_t run = read_hex_run(reader.text, record_data + i, std::min<size_t>(buffered.size(), length - i));
        if (run > 0) {
            std::copy(buffered.begin(), buffered.begin() + static_cast<long>(run), image_bytes + i);
            consume_input(input, run);
            i += static_cast<unsigned>(run);
        } else {
            int old = read_input_byte(input);
            if (old < 0)
                stop_unless_image_may_end(writer);
            image_bytes[i] = old;
            record_data[i++] = read_hex_byte(reader.text);
        }
    }
    put_image_bytes(writer, {record_data, length});
}

// -check: each of the record's bytes beside the image byte it replaced.
// Past a tape block's checksum, which takes no address, that is the
// input byte after the one taken in its place.
static void list_record(const image_writer& writer, const record_header& record, const unsigned char* record_data,
                        int* image_bytes, uint64_t before_checksum, byte_listing& listing)
{
    for (uint64_t i = before_checksum; i < record.length; ++i)
        image_bytes[i] = i + 1 < record.length ? image_bytes[i + 1] : writer.taken_for_checksum;
    list_bytes(listing, record.address, false, image_bytes, record_data, record.length);
}

void run_merge(hex_reader& reader, image_writer& writer, uint16_t base_address, byte_listing* listing,
               const record_limit& limit)
{
    uint16_t position = base_address;
    uint64_t used = 0;  // image bytes from the base address: counts bytes, not addresses, so it never wraps
    bool warned = false;
    unsigned char record_data[most_record_bytes];

    for (;;) {
        record_header record = read_record_header(reader);
        if (record.is_end) {
            verify_checksum(reader);
            break;
        }

        if (position > record.address)
            stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n",
                     reader.record_number, record.address, position);
        uint16_t gap = static_cast<uint16_t>(record.address - position);
        uint64_t reach = used + gap + record.length;
        if (reach > limit.room)
            stop_run(exit_status::refused, "Line %ld: Record past the end of %s at %x\n", reader.record_number,
                     limit.end_name, record.address);
        if (reach > limit.block_bytes && !warned) {
            write_message("Warning: Line %ld: %x lies past the code block; -find puts each record in the block "
                          "that loads it\n",
                          reader.record_number, record.address);
            warned = true;
        }
        used = reach;
        writer.record_line = reader.record_number;
        writer.record_address = record.address;

        // The gap up to the record: input bytes while there are any,
        // zeros past the end of a plain image (a tape refuses instead).
        if (gap > 0) {
            copy_gap(writer, gap);
            position = record.address;
        }

        // verified after the write: a bad record stays in the output, but
        // is listed only once it is verified
        if (record_fits_in_place(writer, record.length)) {
            patch_record_in_place(reader, writer, record.length);
            verify_checksum(reader);
        } else {
            int image_bytes[most_record_bytes];
            uint64_t before_checksum = image_bytes_before_checksum(writer);
            copy_record(reader, writer, record.length, record_data, image_bytes);
            verify_checksum(reader);
            if (listing)
                list_record(writer, record, record_data, image_bytes, before_checksum, *listing);
        }
        position = static_cast<uint16_t>(position + record.length);
    }

    writer.record_end_name = nullptr;  // after the last record, the tape may end as it does
    copy_rest_of_image(writer);
}

}  // namespace mendle
