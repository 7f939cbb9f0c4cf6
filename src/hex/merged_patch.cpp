#include "hex/merged_patch.h"

#include <cstdint>

#include "hex/bank_space.h"
#include "hex/hex_writer.h"
#include "hex/record_reader.h"
#include "text/record_size.h"

namespace mendle {

namespace {

struct file_record {
    size_t file;
    long line;
    long upper_line;  // of the type 4 record that put it in the bank space
    bool linear;      // in the bank space
    uint32_t address;
    std::string data;
};

// Who writes each byte: an index into the records, or -1. A window
// record may run past FFFF, as it may in a single file, for the run to
// judge: those bytes are not the ones at 0 and on.
struct byte_owners {
    std::vector<int32_t> window = std::vector<int32_t>(0x10000 + most_record_bytes, -1);
    std::vector<int32_t> banks = std::vector<int32_t>(bank_count * bank_size, -1);
};

struct conflict {
    bool found = false;
    bool linear = false;
    uint32_t address = 0;
    int32_t first = -1, second = -1;
};

uint16_t read_upper_word(hex_reader& reader)
{
    unsigned char word[2];
    read_hex_bytes(reader.text, word, 2);
    verify_checksum(reader);
    unsigned value = word[0] * 256u + word[1];
    if (value != 0 && value != bank_space_start >> 16 && value != (bank_space_end - 1) >> 16)
        stop_run(exit_status::refused, "Line %ld: No memory at extended address %04X\n", reader.record_number, value);
    return static_cast<uint16_t>(value);
}

// One file's records, checked as a single file's are before they reach
// an image: the text, the types and sums, and with ascending rules their
// order (window records, then the bank space, each at or past the end
// of the one before).
void read_file_records(const hex_file& file, size_t index, const merge_rules& rules, std::vector<file_record>& records)
{
    input_stream in;
    attach_input_bytes(in, file.text.data(), file.text.size());
    hex_reader reader;
    attach_hex_reader(reader, in);
    reader.extended_addresses = rules.bank_space;
    uint16_t upper = 0;
    long upper_line = 0;
    uint32_t window_end = 0, linear_end = bank_space_start;
    bool in_bank_space = false;
    for (;;) {
        record_header header = read_record_header(reader);
        if (header.type == extended_address_type) {
            upper = read_upper_word(reader);
            upper_line = reader.record_number;
            continue;
        }
        if (header.is_end) {
            verify_checksum(reader);
            return;
        }
        const long line = reader.record_number;
        file_record record{index, line, upper_line, upper != 0, uint32_t{upper} << 16 | header.address,
                           std::string(header.length, '\0')};
        read_hex_bytes(reader.text, reinterpret_cast<unsigned char*>(record.data.data()), header.length);
        verify_checksum(reader);
        uint32_t end = record.address + header.length;
        if (record.linear) {
            if (rules.records_ascend && in_bank_space && record.address < linear_end)
                stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", line, record.address,
                         linear_end);
            if (end > bank_space_end)
                stop_run(exit_status::refused, "Line %ld: Record past the end of memory at %x\n", line, record.address);
            linear_end = end;
            in_bank_space = true;
        } else if (rules.records_ascend) {
            if (in_bank_space)
                stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", line, record.address,
                         linear_end);
            if (record.address < window_end)
                stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", line, record.address,
                         window_end);
            window_end = end;
        }
        records.push_back(std::move(record));
    }
}

int32_t& owner_of(byte_owners& owners, const file_record& record, size_t i)
{
    if (record.linear)
        return owners.banks[record.address - bank_space_start + i];
    return owners.window[record.address + i];
}


// The byte of a record at an address it writes.
unsigned char byte_at(const file_record& record, uint32_t address)
{
    return static_cast<unsigned char>(record.data[address - record.address]);
}

// The records of files[file] take their bytes. A byte one of them wrote
// before is out of sequence (a file's records never overlap); a byte an
// earlier file wrote is kept, and judged when the values differ.
void take_bytes(byte_owners& owners, const std::vector<file_record>& records, size_t from, conflict& first)
{
    for (size_t r = from; r < records.size(); ++r) {
        const file_record& record = records[r];
        for (size_t i = 0; i < record.data.size(); ++i) {
            int32_t& owner = owner_of(owners, record, i);
            if (owner < 0) {
                owner = static_cast<int32_t>(r);
                continue;
            }
            const file_record& before = records[static_cast<size_t>(owner)];
            if (before.file == record.file)
                stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", record.line,
                         record.address, static_cast<unsigned>(before.address + before.data.size()));
            uint32_t address = record.address + static_cast<uint32_t>(i);
            bool lower = !first.found || record.linear < first.linear ||
                         (record.linear == first.linear && address < first.address);
            if (byte_at(before, address) != static_cast<unsigned char>(record.data[i]) && lower)
                first = {true, record.linear, address, owner, static_cast<int32_t>(r)};
        }
    }
}

// Runs of bytes of one record, in address order, each a record of the
// merged text.
void write_space(merged_patch& merged, const std::vector<file_record>& records, const std::vector<int32_t>& owners,
                 uint32_t first_address, const std::vector<hex_file>& files)
{
    uint16_t upper = 0;
    for (size_t at = 0; at < owners.size();) {
        int32_t owner = owners[at];
        if (owner < 0) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < owners.size() && owners[end] == owner)
            ++end;
        const file_record& record = records[static_cast<size_t>(owner)];
        uint32_t address = first_address + static_cast<uint32_t>(at);
        if (first_address != 0 && address >> 16 != upper) {
            upper = static_cast<uint16_t>(address >> 16);
            append_upper_word(merged.text, upper);
            merged.origins.push_back({record.file, files[record.file].name, record.upper_line});
        }
        unsigned char data[0x100];
        for (size_t i = at; i < end; ++i)
            data[i - at] = byte_at(record, first_address + static_cast<uint32_t>(i));
        append_hex_record(merged.text, static_cast<uint16_t>(address), data, end - at);
        merged.origins.push_back({record.file, files[record.file].name, record.line});
        at = end;
    }
}

}  // namespace

std::string read_hex_file(input_stream& in)
{
    std::string text;
    read_rest_of_input(in, text, largest_merged_hex);
    if (text.size() > largest_merged_hex)
        stop_run(exit_status::refused, "Hex file too large for several patches\n");
    return text;
}

merged_patch merge_hex_files(const std::vector<hex_file>& files, const merge_rules& rules)
{
    std::vector<file_record> records;
    byte_owners owners;
    conflict first;
    for (size_t file = 0; file < files.size(); ++file) {
        origins_in_scope named({files[file].name, nullptr});
        size_t from = records.size();
        read_file_records(files[file], file, rules, records);
        take_bytes(owners, records, from, first);
    }
    if (first.found) {
        const file_record& a = records[static_cast<size_t>(first.first)];
        const file_record& b = records[static_cast<size_t>(first.second)];
        stop_run(exit_status::refused, "Patches %s and %s both write %x, with %02x and %02x\n", files[a.file].name,
                 files[b.file].name, first.address, byte_at(a, first.address), byte_at(b, first.address));
    }
    merged_patch merged;
    write_space(merged, records, owners.window, 0, files);
    write_space(merged, records, owners.banks, bank_space_start, files);
    merged.text += end_record_text;
    merged.origins.push_back({0, files.empty() ? "" : files.front().name, 0});
    return merged;
}

}  // namespace mendle
