#include "patch/snapshot_merge.h"

#include <cstring>
#include <vector>

#include "hex/release_check.h"
#include "io/crc32.h"
#include "io/fatal_stop.h"
#include "text/record_size.h"

namespace mendle {

namespace {

// A record's place, kept for the listing of -check.
struct named_run {
    uint32_t address;
    bool linear;
    unsigned length;
};

struct merge_state {
    hex_reader& reader;
    snapshot_ram& ram;
    std::string prefix;  // the header bytes ahead of the banks, patched
    // Every record writes into the banks themselves, so that a byte named
    // through two addresses takes the later record's value. A bank keeps
    // its bytes as they were from the first record that reaches it, and
    // the runs of bytes records gave.
    std::array<std::string, bank_count> before;
    std::array<std::vector<std::pair<uint32_t, uint32_t>>, bank_count> given;  // offset, count
    uint16_t position;  // of plain records, as the streamed merge keeps it
    uint64_t room;
    uint32_t upper = 0;  // from the last type 4 record
    bool in_bank_space = false;
    uint32_t linear_position = bank_space_start;
    std::vector<named_run> named;
    // A merged patch: for each bank byte given, the record (its number
    // less one) that gave it last, for bytes two hex files reach through
    // different addresses.
    std::array<std::vector<int32_t>, bank_count> giver;
};

[[noreturn]] void stop_on_missing_bank(const merge_state& state, size_t bank)
{
    stop_run(exit_status::refused, "Line %ld: No bank %zu in this snapshot\n", state.reader.record_number, bank);
}

// Two hex files that reach one byte of a bank, one through a window and
// the other through the bank space (or through two windows showing the
// bank), must agree on its value, as where their addresses are the same.
void judge_given_byte(merge_state& state, size_t bank, size_t offset, unsigned char value)
{
    const std::vector<record_origin>& origins = *state.reader.origins;
    std::vector<int32_t>& givers = state.giver[bank];
    if (givers.empty())
        givers.assign(bank_size, -1);
    int32_t now = static_cast<int32_t>(state.reader.record_number - 1);
    int32_t before = givers[offset];
    givers[offset] = now;
    if (before < 0)
        return;
    const record_origin& a = origins[static_cast<size_t>(before)];
    const record_origin& b = origins[static_cast<size_t>(now)];
    auto held = static_cast<unsigned char>(state.ram.banks[bank][offset]);
    if (a.file == b.file || held == value)
        return;
    bool in_order = a.file < b.file;
    stop_run(exit_status::refused, "Patches %s and %s both write %x, with %02x and %02x\n",
             (in_order ? a : b).hex_name, (in_order ? b : a).hex_name,
             bank_address(bank, static_cast<uint32_t>(offset)), in_order ? held : value, in_order ? value : held);
}

void give_bank_byte(merge_state& state, size_t bank, size_t offset, unsigned char value)
{
    if (state.reader.origins)
        judge_given_byte(state, bank, offset, value);
    auto& runs = state.given[bank];
    if (runs.empty())
        state.before[bank] = state.ram.banks[bank];
    state.ram.banks[bank][offset] = static_cast<char>(value);
    if (!runs.empty() && runs.back().first + runs.back().second == offset)
        ++runs.back().second;
    else
        runs.emplace_back(static_cast<uint32_t>(offset), 1);
}

// Where a view offset lies: in the prefix (bank -1) or in a shown bank.
struct view_place {
    int bank;
    size_t offset;
};

// An offset of prefix_size + bank_size + 3 gives the bank in shown[1] at offset 3. Two slots may
// show the same bank and then lead to the same bytes.
view_place place_in_view(const snapshot_ram& ram, size_t at)
{
    if (at < ram.prefix_size)
        return {-1, at};
    return {ram.shown[(at - ram.prefix_size) / bank_size], (at - ram.prefix_size) % bank_size};
}

// A record at the addresses the paging shows, with the streamed merge's
// rules and messages.
void merge_plain_record(merge_state& state, const record_header& record)
{
    const long line = state.reader.record_number;
    if (state.in_bank_space)
        stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", line, record.address,
                 state.linear_position);
    if (state.position > record.address)
        stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", line, record.address,
                 state.position);
    uint16_t gap = static_cast<uint16_t>(record.address - state.position);
    if (uint64_t{gap} + record.length > state.room)
        stop_run(exit_status::refused, "Line %ld: Record past the end of memory at %x\n", line, record.address);
    state.room -= gap + record.length;
    size_t offset = record.address - state.ram.visible_base;
    for (size_t at = offset; at < offset + record.length; ++at)
        if (view_place place = place_in_view(state.ram, at); place.bank >= 0 && state.ram.banks[place.bank].empty())
            stop_on_missing_bank(state, static_cast<size_t>(place.bank));
    unsigned char record_data[most_record_bytes];
    read_hex_bytes(state.reader.text, record_data, record.length);
    verify_checksum(state.reader);
    for (unsigned i = 0; i < record.length; ++i) {
        view_place place = place_in_view(state.ram, offset + i);
        if (place.bank < 0)
            state.prefix[place.offset] = static_cast<char>(record_data[i]);
        else
            give_bank_byte(state, static_cast<size_t>(place.bank), place.offset, record_data[i]);
    }
    state.named.push_back({record.address, false, record.length});
    state.position = static_cast<uint16_t>(record.address + record.length);
}

void merge_bank_record(merge_state& state, const record_header& record)
{
    const long line = state.reader.record_number;
    uint32_t linear = state.upper << 16 | record.address;
    if (state.in_bank_space && linear < state.linear_position)
        stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", line, linear,
                 state.linear_position);
    if (linear + record.length > bank_space_end)
        stop_run(exit_status::refused, "Line %ld: Record past the end of memory at %x\n", line, linear);
    uint32_t first = linear - bank_space_start, last = first + record.length - 1;
    for (size_t bank = first / bank_size; bank <= last / bank_size; ++bank)
        if (state.ram.banks[bank].empty())
            stop_on_missing_bank(state, bank);
    unsigned char record_data[most_record_bytes];
    read_hex_bytes(state.reader.text, record_data, record.length);
    verify_checksum(state.reader);
    for (unsigned i = 0; i < record.length; ++i)
        give_bank_byte(state, (first + i) / bank_size, (first + i) % bank_size, record_data[i]);
    state.named.push_back({linear, true, record.length});
    state.in_bank_space = true;
    state.linear_position = linear + record.length;
}

// -check: each byte the records name, once, judged by the value the whole
// patch leaves in it against the value it had.
void list_changes(const merge_state& state, byte_listing& listing)
{
    const snapshot_ram& ram = state.ram;
    std::array<std::vector<char>, bank_count> listed;
    std::vector<char> listed_prefix(ram.prefix_size, 0);
    for (const named_run& run : state.named) {
        for (unsigned i = 0; i < run.length; ++i) {
            uint32_t address = run.address + i;
            int before, after;
            char* seen;
            if (run.linear) {
                size_t bank = (address - bank_space_start) / bank_size, offset = (address - bank_space_start) % bank_size;
                before = static_cast<unsigned char>(state.before[bank][offset]);
                after = static_cast<unsigned char>(ram.banks[bank][offset]);
                // The first resize fills the marks with zeros; later ones keep the size, and so
                // the marks already set.
                listed[bank].resize(bank_size);
                seen = &listed[bank][offset];
            } else {
                size_t at = address - ram.visible_base;
                view_place place = place_in_view(ram, at);
                // Still the old byte, because the view is not rewritten until this listing is
                // done.
                before = static_cast<unsigned char>(ram.visible[at]);
                if (place.bank < 0) {
                    after = static_cast<unsigned char>(state.prefix[at]);
                    seen = &listed_prefix[at];
                } else {
                    after = static_cast<unsigned char>(ram.banks[static_cast<size_t>(place.bank)][place.offset]);
                    listed[static_cast<size_t>(place.bank)].resize(bank_size);
                    seen = &listed[static_cast<size_t>(place.bank)][place.offset];
                }
            }
            // A byte reached through both a plain and a linear address is listed once, under the
            // address that named it first.
            if (*seen)
                continue;
            *seen = 1;
            list_byte(listing, address, run.linear, before, static_cast<unsigned>(after));
        }
    }
}

}  // namespace

void patch_snapshot_ram(hex_reader& reader, snapshot_ram& ram, byte_listing* listing)
{
    for (size_t bank = 0; bank < bank_count; ++bank)  // as the file holds them, for a "Made for" line
        if (!ram.banks[bank].empty() && names_part(reader.release, ram_bank_part(static_cast<unsigned>(bank))))
            note_part(reader.release, ram_bank_part(static_cast<unsigned>(bank)), bank_crc(ram, bank));
    reader.extended_addresses = true;
    merge_state state{reader, ram, ram.visible.substr(0, ram.prefix_size), {}, {}, ram.visible_base, 0, 0, false,
                       bank_space_start, {}, {}};
    state.room = ram.visible.size();
    for (;;) {
        record_header record = read_record_header(reader);
        if (record.type == extended_address_type) {
            state.upper = read_extended_address(reader);
            continue;
        }
        if (record.is_end) {
            verify_checksum(reader);
            break;
        }
        if (state.upper == 0)
            merge_plain_record(state, record);
        else
            merge_bank_record(state, record);
    }
    if (listing)
        list_changes(state, *listing);
    // every copy of a bank in the view takes the bytes the records gave;
    // the rest of each copy stays as the file holds it
    std::memcpy(ram.visible.data(), state.prefix.data(), ram.prefix_size);
    for (size_t slot = 0; slot < ram.shown.size(); ++slot) {
        size_t bank = static_cast<size_t>(ram.shown[slot]);
        char* copy = ram.visible.data() + ram.prefix_size + slot * bank_size;
        for (const auto& [offset, count] : state.given[bank])
            std::memcpy(copy + offset, ram.banks[bank].data() + offset, count);
    }
    for (size_t bank = 0; bank < bank_count; ++bank)
        ram.changed[bank] = !state.given[bank].empty() && ram.banks[bank] != state.before[bank];
}

}  // namespace mendle
