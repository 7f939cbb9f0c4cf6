#include "compare/record_cutter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "hex/bank_space.h"
#include "hex/hex_writer.h"
#include "io/fatal_stop.h"
#include "io/messages.h"

namespace mendle {

// Wraps modulo 64 KiB: with base 0x8000, index 0x7FFF is 0xFFFF and index 0x8000 is 0x0000.
static uint16_t address_of(const record_cutter& cutter, uint64_t index)
{
    return static_cast<uint16_t>(cutter.base + index);
}

static bool carries_across_wrap(const record_cutter& cutter)
{
    return !cutter.extended && cutter.carries_wrap;
}

void put_hex_text(output_stream& out, std::string_view text)
{
    if (!put_output(out, {reinterpret_cast<const unsigned char*>(text.data()), text.size()}))
        stop_run(exit_status::broken_io, "%s", messages::hex_write_failed);
}

static void write_record(record_cutter& cutter, uint16_t address, const unsigned char* data, size_t count,
                         unsigned type = 0)
{
    char line[hex_record_room];
    put_hex_text(*cutter.out, {line, format_hex_record(line, address, data, count, type)});
}

// The bytes after the last difference go back to the gap.
static void close_record(record_cutter& cutter)
{
    size_t length = static_cast<size_t>(cutter.last_difference - cutter.start + 1);
    write_record(cutter, address_of(cutter, cutter.start), cutter.bytes, length);
    // The equal tail may hold the byte at 0xFFFF, which still has to be remembered. A record from
    // 0xFFFD whose only difference is its first byte holds three bytes at the wrap; one is
    // written, and the third becomes a carrier.
    for (size_t i = length; i < cutter.held && carries_across_wrap(cutter); ++i)
        if (address_of(cutter, cutter.start + i) == 0xFFFF)
            cutter.carriers += static_cast<char>(cutter.bytes[i]);
    cutter.open = false;
}

static void write_extended_address(record_cutter& cutter, uint32_t upper)
{
    std::string line;
    append_upper_word(line, static_cast<uint16_t>(upper));
    put_hex_text(*cutter.out, line);
    cutter.upper_written = upper;
}

void start_bank_space(record_cutter& cutter)
{
    // Closing comes first: the record's address is worked out from the old base, and closing may
    // add a carrier, which the clear below then drops.
    if (cutter.open)
        close_record(cutter);
    cutter.carriers.clear();
    cutter.extended = true;
    cutter.base = 0;
    cutter.index = 0;
}

void start_block_at(record_cutter& cutter, uint16_t base)
{
    // As in start_bank_space, the old base must still hold while the record is closed.
    if (cutter.open)
        close_record(cutter);
    cutter.carriers.clear();
    cutter.base = base;
    cutter.index = 0;
}

void skip_bytes(record_cutter& cutter, uint64_t count)
{
    if (cutter.open)
        close_record(cutter);
    cutter.index += count;
}

void note_byte(record_cutter& cutter, unsigned char value, bool differs)
{
    uint64_t i = cutter.index++;
    cutter.differences += differs;
    if (cutter.open && i <= cutter.last_allowed) {
        cutter.bytes[cutter.held++] = value;
        if (differs) {
            cutter.last_difference = i;
            return;
        }
        // could a difference at the next byte still join?
        if (i - cutter.last_difference > 5 || i + 1 > cutter.last_allowed)
            close_record(cutter);
        return;
    }
    if (cutter.open)
        close_record(cutter);  // full: the byte is the gap's
    if (!differs) {
        if (carries_across_wrap(cutter) && address_of(cutter, i) == 0xFFFF)
            cutter.carriers += static_cast<char>(value);
        return;
    }
    if (cutter.extended && (bank_space_start + i) >> 16 != cutter.upper_written)
        write_extended_address(cutter, static_cast<uint32_t>((bank_space_start + i) >> 16));
    for (char carried : cutter.carriers)
        write_record(cutter, 0xFFFF, reinterpret_cast<const unsigned char*>(&carried), 1);
    cutter.carriers.clear();
    cutter.open = true;
    cutter.start = cutter.last_difference = i;
    cutter.last_allowed = std::min<uint64_t>(i + cutter.most_bytes - 1, i + (0xFFFF - address_of(cutter, i)));
    cutter.bytes[0] = value;
    cutter.held = 1;
}

// note_byte opens a record with its first byte and the rest is copied in bulk. With room for 16
// and no wrap near, 40 differences arriving with no record open become 16, 16 and 8, the last
// still open.
void note_differences(record_cutter& cutter, const unsigned char* values, size_t count)
{
    while (count > 0) {
        if (!cutter.open || cutter.index > cutter.last_allowed) {
            note_byte(cutter, *values++, true);
            --count;
            continue;
        }
        // as many as the open record can take, at once
        size_t room = static_cast<size_t>(std::min<uint64_t>(count, cutter.last_allowed - cutter.index + 1));
        std::memcpy(cutter.bytes + cutter.held, values, room);
        cutter.held += room;
        cutter.differences += room;
        cutter.index += room;
        cutter.last_difference = cutter.index - 1;
        values += room;
        count -= room;
    }
}

// An open record gets its bytes singly, since note_byte decides when it closes; the remainder
// needs no record and is passed in one step.
void note_equal_bytes(record_cutter& cutter, const unsigned char* values, size_t count)
{
    size_t done = 0;
    while (cutter.open && done < count)
        note_byte(cutter, values[done++], false);
    if (done == count)
        return;
    if (!carries_across_wrap(cutter)) {
        cutter.index += count - done;
        return;
    }
    // the bytes at 0xFFFF among them, one each 64 KiB
    uint64_t first = static_cast<uint16_t>(0xFFFF - address_of(cutter, cutter.index));
    // first is the distance to the next 0xFFFF: from address 0xFFF0 it is 15, and later ones
    // follow 0x10000 apart.
    for (uint64_t at = first; at < count - done; at += 0x10000)
        cutter.carriers += static_cast<char>(values[done + at]);
    cutter.index += count - done;
}

void finish_records(record_cutter& cutter)
{
    if (cutter.open)
        close_record(cutter);
    cutter.carriers.clear();  // no later record: nothing to carry
    put_hex_text(*cutter.out, end_record_text);
}

}  // namespace mendle
