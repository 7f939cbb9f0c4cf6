#include "patch/snapshot_merge.h"

#include <cstring>
#include <vector>

#include "io/fatal_stop.h"

namespace mendle {

namespace {

struct merge_state {
    hex_reader& reader;
    const snapshot_ram& ram;
    std::string visible;                         // patched through plain addresses
    std::array<std::string, bank_count> banked;  // patched through the bank space; copied when first reached
    uint16_t position;                           // of plain records, as the streamed merge keeps it
    uint64_t room;
    uint32_t upper = 0;  // from the last type 4 record
    bool in_bank_space = false;
    uint32_t linear_position = bank_space_start;
    byte_listing* listing = nullptr;
};

[[noreturn]] void stop_on_missing_bank(const merge_state& state, size_t bank)
{
    stop_run(exit_status::refused, "Line %ld: No bank %zu in this snapshot\n", state.reader.record_number, bank);
}

void read_extended_address(merge_state& state)
{
    unsigned char word[2];
    read_hex_bytes(state.reader.text, word, 2);
    unsigned value = word[0] * 256u + word[1];
    verify_checksum(state.reader);
    if (value != 0 && value != bank_space_start >> 16 && value != (bank_space_end - 1) >> 16)
        stop_run(exit_status::refused, "Line %ld: No memory at extended address %04X\n", state.reader.record_number,
                 value);
    state.upper = value;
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
    size_t prefix = state.ram.prefix_size;
    for (size_t at = offset; at < offset + record.length; ++at) {
        if (at < prefix)
            continue;
        size_t bank = static_cast<size_t>(state.ram.shown[(at - prefix) / bank_size]);
        if (state.ram.banks[bank].empty())
            stop_on_missing_bank(state, bank);
    }
    unsigned char* at = reinterpret_cast<unsigned char*>(state.visible.data()) + offset;
    unsigned char before[255];
    std::memcpy(before, at, record.length);
    read_hex_bytes(state.reader.text, at, record.length);
    if (state.listing)
        for (unsigned i = 0; i < record.length; ++i)
            list_byte(*state.listing, record.address + i, false, before[i], at[i]);
    verify_checksum(state.reader);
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
    for (size_t bank = first / bank_size; bank <= last / bank_size; ++bank)
        if (state.banked[bank].empty())
            state.banked[bank] = state.ram.banks[bank];
    unsigned char record_data[255];
    read_hex_bytes(state.reader.text, record_data, record.length);
    for (unsigned i = 0; i < record.length; ++i) {
        char& byte = state.banked[(first + i) / bank_size][(first + i) % bank_size];
        if (state.listing)
            list_byte(*state.listing, linear + i, true, static_cast<unsigned char>(byte), record_data[i]);
        byte = static_cast<char>(record_data[i]);
    }
    verify_checksum(state.reader);
    state.in_bank_space = true;
    state.linear_position = linear + record.length;
}

// The bytes a patch changed in one bank, through any of its addresses,
// by 64-byte block: most of a bank is unchanged. Empty while there are
// none.
constexpr size_t change_block = 64;

struct bank_changes {
    std::string values;
    std::vector<char> changed;
    std::vector<char> blocks;  // which blocks hold a change
};

void note_changes(bank_changes& changes, const char* seen, const char* old)
{
    if (std::memcmp(seen, old, bank_size) == 0)
        return;
    if (changes.blocks.empty()) {
        changes.values.assign(bank_size, '\0');
        changes.changed.assign(bank_size, 0);
        changes.blocks.assign(bank_size / change_block, 0);
    }
    for (size_t block = 0; block < bank_size; block += change_block) {
        if (std::memcmp(seen + block, old + block, change_block) == 0)
            continue;
        changes.blocks[block / change_block] = 1;
        for (size_t i = block; i < block + change_block; ++i)
            if (seen[i] != old[i]) {
                changes.values[i] = seen[i];
                changes.changed[i] = 1;
            }
    }
}

void apply_changes(const bank_changes& changes, char* copy)
{
    for (size_t block = 0; block < changes.blocks.size(); ++block) {
        if (!changes.blocks[block])
            continue;
        for (size_t i = block * change_block; i < (block + 1) * change_block; ++i)
            if (changes.changed[i])
                copy[i] = changes.values[i];
    }
}

}  // namespace

void patch_snapshot_ram(hex_reader& reader, snapshot_ram& ram, byte_listing* listing)
{
    reader.extended_addresses = true;
    merge_state state{reader, ram, ram.visible, {}, ram.visible_base, 0};
    state.listing = listing;
    state.room = state.visible.size();
    for (;;) {
        record_header record = read_record_header(reader);
        if (record.type == extended_address_type) {
            read_extended_address(state);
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
    // every change to a bank, the higher view address after the lower and
    // the bank space last, so that each wins over the one before
    std::array<bank_changes, bank_count> changes;
    auto slot_at = [&](std::string& view, size_t slot) { return view.data() + ram.prefix_size + slot * bank_size; };
    for (size_t slot = 0; slot < ram.shown.size(); ++slot)
        if (size_t bank = static_cast<size_t>(ram.shown[slot]); !ram.banks[bank].empty())
            note_changes(changes[bank], slot_at(state.visible, slot), slot_at(ram.visible, slot));
    for (size_t bank = 0; bank < bank_count; ++bank)
        if (!state.banked[bank].empty())
            note_changes(changes[bank], state.banked[bank].data(), ram.banks[bank].data());
    // and every copy of a bank takes them: the bank, and each view of it
    std::memcpy(ram.visible.data(), state.visible.data(), ram.prefix_size);
    for (size_t slot = 0; slot < ram.shown.size(); ++slot)
        if (size_t bank = static_cast<size_t>(ram.shown[slot]); !ram.banks[bank].empty())
            apply_changes(changes[bank], slot_at(ram.visible, slot));
    for (size_t bank = 0; bank < bank_count; ++bank) {
        ram.changed[bank] = !changes[bank].blocks.empty();
        apply_changes(changes[bank], ram.banks[bank].data());
    }
}

}  // namespace mendle
