#include "diff/image_diff.h"

#include <new>

#include "frame/program_frame.h"
#include "io/fatal_stop.h"

namespace mendle {

// The one place that compares images by their kind.
static void diff_by_kind(const image_settings& settings, image_pair& pair)
{
    const image_kind_row& row = row_for(settings);
    // what a walk copies must be in the modified image as it is, compared
    // as it is written so that the first fault is the one met
    compare_sink compared(pair);
    output_stream out;
    attach_output(out, compared, false);
    image_writer writer;
    writer.out = &out;
    writer.input = pair.original;
    row.diff(settings_for_row(settings, row), pair, writer);
}

exit_status make_patch(const image_settings& settings, unsigned record_length, input_stream& original,
                       input_stream& modified, output_stream& hex, bool ram_only)
{
    image_pair pair;
    pair.ram_only = ram_only;
    pair.original = &original;
    pair.modified = &modified;
    pair.cutter.most_bytes = record_length;
    pair.cutter.base = settings.base_address;
    // the "Made for" lines come before the first record, and are known
    // once the last is: the records wait in memory
    pair.writes_made_for = !settings.no_crc;
    string_sink held;
    output_stream records;
    attach_output(records, held);
    pair.cutter.out = pair.writes_made_for ? &records : &hex;
    try {
        diff_by_kind(settings, pair);
        finish_records(pair.cutter);
        finish_pair_part(pair);
        if (pair.writes_made_for) {
            flush_output(records);
            for (const made_for_line& line : pair.made_for)
                put_hex_text(hex, made_for_text(line));
            put_hex_text(hex, held.bytes);
        }
    } catch (const fatal_stop& stop) {
        return stop.status;
    } catch (const std::bad_alloc&) {
        return stop_out_of_memory();
    }
    return exit_status::success;
}

}  // namespace mendle
