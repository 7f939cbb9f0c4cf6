#include "tape/tape_listing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "image/part_listing.h"
#include "io/fatal_stop.h"
#include "io/messages.h"
#include "tape/tape_header.h"
#include "tape/tape_walk.h"
#include "tape/tzx_rules.h"

namespace mendle {

namespace {

// A .TAP block's content (flag, data, checksum) as it streams past: its
// first bytes, for a header, and the exclusive or of them all.
struct block_content {
    uint64_t length = 0;
    unsigned char first[tape_header_size] = {};
    uint8_t sum = 0;
};

// The exclusive or of count bytes, eight at a time.
uint8_t exclusive_or(const unsigned char* bytes, size_t count)
{
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        wide ^= word;
    }
    for (; i < count; ++i)
        wide ^= bytes[i];
    for (int shift = 32; shift >= 8; shift /= 2)
        wide ^= wide >> shift;
    return static_cast<uint8_t>(wide);
}

// False when the input ends first.
bool scan_content(input_stream& in, block_content& content)
{
    for (uint64_t done = 0; done < content.length;) {
        byte_span held = buffered_input(in);
        if (held.empty()) {
            if (!refill_input(in))
                return false;
            continue;
        }
        size_t count = static_cast<size_t>(std::min<uint64_t>(held.size(), content.length - done));
        if (done < tape_header_size)
            std::memcpy(content.first + done, held.data(), std::min<size_t>(count, tape_header_size - done));
        content.sum ^= exclusive_or(held.data(), count);
        consume_input(in, count);
        done += count;
    }
    return true;
}

const char* header_type_name(unsigned char type)
{
    switch (type) {
    case 0: return "Program";
    case 1: return "Number array";
    case 2: return "Character array";
    case 3: return "Bytes";
    default: return nullptr;
    }
}

// A line of the listing's columns: a block's, or their names.
struct block_row {
    std::string number, offset, type, name = "-", start = "-", length = "-", line = "-", sum = "-";
};

void put_block_row(output_stream& out, const block_row& row)
{
    put_listing_line(out, "%5s %9s  %-38s %-12s %6s %6s %5s %s\n", row.number.c_str(), row.offset.c_str(),
                     row.type.c_str(), row.name.c_str(), row.start.c_str(), row.length.c_str(), row.line.c_str(),
                     row.sum.c_str());
}

void list_columns_header(output_stream& out)
{
    put_block_row(out, {"Block", "Offset", "Type", "Name", "Start", "Length", "Line", "Sum"});
}

// One block holding a .TAP block's content: a header with its name and
// the range -find and -file: take, or data with its flag and length.
void list_content(output_stream& out, unsigned number, uint64_t offset, const char* block_name,
                  const block_content& content)
{
    block_row row{std::to_string(number), std::to_string(offset), block_name};
    const unsigned char* header = content.first;
    const char* header_type = content.length == tape_header_size && header[0] == 0x00 ? header_type_name(header[1])
                                                                                          : nullptr;
    if (content.length >= 2)
        row.sum = content.sum == 0 ? "good" : "bad";
    if (header_type) {
        row.type += std::string(*block_name ? ", header: " : "Header: ") + header_type;
        row.name = quoted_name(header_name(header));
        row.length = std::to_string(tape_word(header[12], header[13]));
        if (header[1] == 3)
            row.start = std::to_string(header_start(header));
        uint16_t autostart = header_start(header);
        if (header[1] == 0 && autostart < 32768)
            row.line = std::to_string(autostart);
    } else if (content.length >= 2) {
        char flag[16];
        std::snprintf(flag, sizeof flag, "%sflag %02X", *block_name ? ", " : "Data, ", header[0]);
        row.type += flag;
        row.length = std::to_string(content.length - 2);
    } else {
        row.type += *block_name ? ", no data" : "Data, no data";
    }
    put_block_row(out, row);
}

const char* tzx_block_name(uint8_t id)
{
    switch (id) {
    case 0x10: return "Standard speed data";
    case 0x11: return "Turbo speed data";
    case 0x12: return "Pure tone";
    case 0x13: return "Pulse sequence";
    case 0x14: return "Pure data";
    case 0x15: return "Direct recording";
    case 0x18: return "CSW recording";
    case 0x19: return "Generalized data";
    case 0x20: return "Pause";
    case 0x21: return "Group start";
    case 0x22: return "Group end";
    case 0x23: return "Jump";
    case 0x24: return "Loop start";
    case 0x25: return "Loop end";
    case 0x26: return "Call sequence";
    case 0x27: return "Return from sequence";
    case 0x28: return "Select block";
    case 0x2A: return "Stop if 48K";
    case 0x2B: return "Set signal level";
    case 0x30: return "Text description";
    case 0x31: return "Message";
    case 0x32: return "Archive info";
    case 0x33: return "Hardware type";
    case 0x34: return "Emulation info";
    case 0x35: return "Custom info";
    case 0x40: return "Snapshot";
    case 0x5A: return "Glue";
    default: return nullptr;
    }
}

}  // namespace

void list_tap(input_stream& in, output_stream& out)
{
    list_columns_header(out);
    uint64_t offset = 0;
    for (unsigned number = 1;; ++number) {
        byte_span length_bytes = fill_input(in, 2);
        if (length_bytes.empty())
            return;
        if (length_bytes.size() < 2)
            stop_run(exit_status::broken_io, "%s", messages::short_tap);
        block_content content;
        content.length = tape_word(length_bytes[0], length_bytes[1]);
        consume_input(in, 2);
        if (!scan_content(in, content))
            stop_run(exit_status::broken_io, "%s", messages::short_tap);
        list_content(out, number, offset, "", content);
        offset += 2 + content.length;
    }
}

void list_tzx(input_stream& in, output_stream& out)
{
    check_tzx_signature(in);
    consume_input(in, tzx_signature_size);
    list_columns_header(out);
    uint64_t offset = tzx_signature_size;
    for (unsigned number = 1;; ++number) {
        byte_span ahead = fill_input(in, 1);
        if (ahead.empty())
            return;
        uint8_t id = ahead[0];
        if (tzx_length_in_doubt(id))
            stop_run(exit_status::refused, "Unsupported block %02X on .TZX file\n", id);
        tzx_length_rule rule = tzx_rule(id);
        size_t known = tzx_known_bytes(rule);
        byte_span start = fill_input(in, 1 + known);
        if (start.size() < 1 + known)
            stop_run(exit_status::broken_io, "%s", messages::short_tzx);
        uint64_t body = tzx_body_length(rule, start.data() + 1);
        consume_input(in, 1 + known);
        block_content content;
        content.length = body - known;
        const char* name = tzx_block_name(id);
        if (tzx_is_data_block(id)) {
            if (!scan_content(in, content))
                stop_run(exit_status::broken_io, "%s", messages::short_tzx);
            list_content(out, number, offset, name, content);
        } else {
            if (skip_input(in, content.length) < content.length)
                stop_run(exit_status::broken_io, "%s", messages::short_tzx);
            char unnamed[24];
            std::snprintf(unnamed, sizeof unnamed, "Block %02X", id);
            put_block_row(out, {std::to_string(number), std::to_string(offset), name ? name : unnamed});
        }
        offset += 1 + body;
    }
}

}  // namespace mendle
