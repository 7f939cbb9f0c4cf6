#include "patch/tape_placement.h"

#include "hex/release_check.h"
#include "io/fatal_stop.h"
#include "patch/file_placement.h"
#include "patch/patch_merge.h"
#include "text/record_size.h"

namespace mendle {

std::vector<held_record> read_every_record(hex_reader& reader)
{
    // the first record's mark is read already, with the text before it
    std::string text = reader.text.mark_taken ? ":" : "";
    read_rest_of_input(*reader.text.source, text, largest_hex_for_find);
    if (text.size() - (reader.text.mark_taken ? 1 : 0) + reader.text_before_records > largest_hex_for_find)
        stop_run(exit_status::refused, "Hex file too large for -find\n");
    input_stream held_text;
    attach_input_bytes(held_text, text.data(), text.size());
    hex_reader held;
    attach_hex_reader(held, held_text);
    held.text.decoded = reader.text.decoded;
    std::vector<held_record> records;
    record_header header;
    std::string data;
    while (read_data_record(held, header, data))
        records.push_back({held.record_number, header.address, std::move(data)});
    return records;
}

// The records a code block holds, in the block's byte order, each in
// place of the input bytes at its offset from the block's start.
static void merge_held_records(image_writer& writer, const std::vector<const held_record*>& records,
                               const load_range& range, uint32_t data_bytes, byte_listing* listing)
{
    uint32_t at = 0;  // the offset of the next image byte
    for (const held_record* record : records) {
        uint32_t offset = offset_for_record(range, at, data_bytes, record->address, record->data.size(), record->line,
                                            "the code block");
        copy_gap(writer, offset - at);
        int image_bytes[most_record_bytes];
        for (size_t i = 0; i < record->data.size(); ++i) {
            image_bytes[i] = read_input_byte(*writer.input);
            if (image_bytes[i] < 0)
                stop_unless_image_may_end(writer);
        }
        const auto* data = reinterpret_cast<const unsigned char*>(record->data.data());
        put_image_bytes(writer, {data, record->data.size()});
        if (listing)
            list_bytes(*listing, record->address, false, image_bytes, data, record->data.size());
        at = offset + static_cast<uint32_t>(record->data.size());
    }
}

// Takes from unplaced, in their order, the records whose first address
// the range holds.
static std::vector<const held_record*> take_held(std::vector<const held_record*>& unplaced, const load_range& range)
{
    std::vector<const held_record*> taken, left;
    for (const held_record* record : unplaced)
        (range_holds(range, record->address) ? taken : left).push_back(record);
    unplaced.swap(left);
    return taken;
}

// The records -find has placed, each with the block that took it, for
// the warning that a later block loads its address too: once a pair.
struct placed_blocks {
    std::vector<std::pair<uint16_t, size_t>> records;  // address, block
    std::vector<std::string> names;                    // of the blocks met, in tape order
    warned_pairs warned;
};

// A Bytes header met: the records earlier blocks took at addresses its
// range holds are warned of.
static size_t meet_bytes_header(placed_blocks& placed, const unsigned char* header)
{
    size_t block = placed.names.size();
    placed.names.push_back(header_name(header));
    load_range range = header_range(header);
    for (const auto& [address, chosen] : placed.records)
        if (range_holds(range, address))
            warn_of_two_holders(placed.warned, chosen, block, address, placed.names[chosen], placed.names[block]);
    return block;
}

// -find: each record goes to the first code block, in tape order, whose
// load range holds its first address. The walk goes on until all are
// placed, then the rest is copied as it is, its headers looked at for
// the warning. A block no record goes to is walked as any other, as
// without -find (a header-sized block in it is a header to the walk).
void patch_found_blocks(const std::vector<held_record>& records, tape_walk& walk, byte_listing* listing,
                        release_check* release)
{
    image_writer& writer = *walk.writer;
    std::vector<const held_record*> unplaced;
    for (const held_record& record : records)
        unplaced.push_back(&record);
    bool any_bytes_header = false;
    placed_blocks placed;
    unsigned char header[tape_header_size];
    while (!unplaced.empty() && next_tape_header(walk, header)) {
        list_header(header);
        if (!is_bytes_header(header))
            continue;
        any_bytes_header = true;
        size_t block_number = meet_bytes_header(placed, header);
        load_range range = header_range(header);
        for (std::vector<const held_record*> held; !(held = take_held(unplaced, range)).empty();) {
            for (const held_record* record : held)
                placed.records.push_back({record->address, block_number});
            code_block block = enter_code_block(walk, range);
            count_part(release, *writer.input, tape_block_part(block.number, placed.names[block_number]),
                       block.data_bytes);
            merge_held_records(writer, held, range, block.data_bytes, listing);
            finish_tracked_block(writer);
            // a code block that is itself a Bytes header is one to the walk
            if (unplaced.empty() || !block.header_sized)
                break;
            list_header(block.own_header);
            if (!block.is_bytes_header)
                break;
            block_number = meet_bytes_header(placed, block.own_header);
            range = block.own_range;
        }
    }
    if (unplaced.empty()) {
        copy_rest_seeing_headers(walk, [&](const unsigned char* seen) {
            if (is_bytes_header(seen))
                meet_bytes_header(placed, seen);
        });
        return;
    }
    const held_record& first = *unplaced.front();
    if (!any_bytes_header)
        stop_run(exit_status::refused, "No code block loads at %x on %s file\n", records.front().address,
                 walk.format->name);
    stop_run(exit_status::refused, "Line %ld: No code block loads at %x on %s file\n", first.line, first.address,
             walk.format->name);
}

}  // namespace mendle
