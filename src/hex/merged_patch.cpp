#include "hex/merged_patch.h"

#include <algorithm>
#include <cstdint>

#include "hex/bank_space.h"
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
    size_t data_at;   // its bytes in the pool
    size_t length;
    bool whole = true;  // it writes each of its bytes in the merged patch (no earlier file writes one)
};

// Every record's bytes, one after another.
using byte_pool = std::string;

// Who writes each byte: an index into the records, or -1. A window
// record may run past FFFF, as it may in a single file, for the run to
// judge: those bytes are not the ones at 0 and on. The banks' only once
// a record reaches them.
struct byte_owners {
    std::vector<int32_t> window = std::vector<int32_t>(0x10000 + most_record_bytes, -1);
    std::vector<int32_t> banks;
};

struct conflict {
    bool found = false;
    bool linear = false;
    uint32_t address = 0;
    int32_t first = -1, second = -1;
};

// One file's records, checked as a single file's are before they reach
// an image: the text, the types and sums, and with ascending rules their
// order (window records, then the bank space, each at or past the end
// of the one before).
void read_file_records(const hex_file& file, size_t index, const merge_rules& rules, std::vector<file_record>& records,
                       byte_pool& pool, std::vector<made_for_line>& made_for)
{
    input_stream in;
    attach_input_bytes(in, file.text.data(), file.text.size());
    hex_reader reader;
    attach_hex_reader(reader, in);
    for (const made_for_line& line : made_for_lines(read_text_before_first_record(reader)))
        if (std::find(made_for.begin(), made_for.end(), line) == made_for.end())
            made_for.push_back(line);
    reader.extended_addresses = rules.bank_space;
    uint16_t upper = 0;
    long upper_line = 0;
    uint32_t window_end = 0, linear_end = bank_space_start;
    bool in_bank_space = false;
    for (;;) {
        record_header header = read_record_header(reader);
        if (header.type == extended_address_type) {
            upper = read_extended_address(reader);
            upper_line = reader.record_number;
            continue;
        }
        if (header.is_end) {
            verify_checksum(reader);
            return;
        }
        const long line = reader.record_number;
        file_record record{index, line, upper_line, upper != 0, uint32_t{upper} << 16 | header.address,
                           pool.size(), header.length};
        pool.resize(pool.size() + header.length);
        read_hex_bytes(reader.text, reinterpret_cast<unsigned char*>(pool.data() + record.data_at), header.length);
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

// The owners of a record's bytes, from its first.
int32_t* owners_of(byte_owners& owners, const file_record& record)
{
    if (!record.linear)
        return owners.window.data() + record.address;
    if (owners.banks.empty())
        owners.banks.assign(bank_count * bank_size, -1);
    return owners.banks.data() + (record.address - bank_space_start);
}


// The byte of a record at an address it writes.
unsigned char byte_at(const byte_pool& pool, const file_record& record, uint32_t address)
{
    return static_cast<unsigned char>(pool[record.data_at + (address - record.address)]);
}

// The records from `from` on, all of one file, take their bytes. A byte
// one of them wrote before is out of sequence (a file's records never
// overlap); a byte an earlier file wrote is kept, and judged when the
// values differ.
void take_bytes(byte_owners& owners, std::vector<file_record>& records, const byte_pool& pool, size_t from,
                conflict& first)
{
    for (size_t r = from; r < records.size(); ++r) {
        file_record& record = records[r];
        int32_t* owner = owners_of(owners, record);
        if (std::all_of(owner, owner + record.length, [](int32_t o) { return o < 0; })) {
            std::fill(owner, owner + record.length, static_cast<int32_t>(r));  // the usual case: no byte taken
            continue;
        }
        for (size_t i = 0; i < record.length; ++i) {
            if (owner[i] < 0) {
                owner[i] = static_cast<int32_t>(r);
                continue;
            }
            const file_record& before = records[static_cast<size_t>(owner[i])];
            if (before.file == record.file)
                stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", record.line,
                         record.address, static_cast<unsigned>(before.address + before.length));
            record.whole = false;
            uint32_t address = record.address + static_cast<uint32_t>(i);
            bool lower = !first.found || record.linear < first.linear ||
                         (record.linear == first.linear && address < first.address);
            if (lower && byte_at(pool, before, address) != static_cast<unsigned char>(pool[record.data_at + i]))
                first = {true, record.linear, address, owner[i], static_cast<int32_t>(r)};
        }
    }
}

// A record as the run reads a merged patch (hex_text's decoded form):
// the mark, then its bytes as a hex record holds them, its sum last.
void append_record_bytes(std::string& text, uint16_t address, const char* data, size_t count, unsigned type = 0)
{
    unsigned char head[5] = {':', static_cast<unsigned char>(count), static_cast<unsigned char>(address >> 8),
                             static_cast<unsigned char>(address & 0xFF), static_cast<unsigned char>(type)};
    unsigned sum = head[1] + head[2] + head[3] + head[4];
    text.append(reinterpret_cast<const char*>(head), sizeof head);
    text.append(data, count);
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<unsigned char>(data[i]);  // a record's sum, as the run checks it
    text += static_cast<char>(-sum & 0xFF);
}

// Runs of bytes of one record, in address order, each a record of the
// merged patch.
void write_space(merged_patch& merged, const std::vector<file_record>& records, const byte_pool& pool,
                 const std::vector<int32_t>& owners, uint32_t first_address, const std::vector<hex_file>& files)
{
    uint16_t upper = 0;
    for (size_t at = 0; at < owners.size();) {
        int32_t owner = owners[at];
        if (owner < 0) {
            ++at;
            continue;
        }
        const file_record& record = records[static_cast<size_t>(owner)];
        uint32_t address = first_address + static_cast<uint32_t>(at);
        size_t end = record.address + record.length - first_address;
        if (!record.whole) {  // up to the first byte an earlier file's record writes
            end = at + 1;
            while (end < record.address + record.length - first_address && owners[end] == owner)
                ++end;
        }
        if (first_address != 0 && address >> 16 != upper) {
            upper = static_cast<uint16_t>(address >> 16);
            const char word[2] = {static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)};
            append_record_bytes(merged.text, 0, word, 2, 4);
            merged.origins.push_back({record.file, files[record.file].name, record.upper_line});
        }
        append_record_bytes(merged.text, static_cast<uint16_t>(address),
                            pool.data() + record.data_at + (address - record.address), end - at);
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
    byte_pool pool;
    size_t text_size = 0;
    for (const hex_file& file : files)
        text_size += file.text.size();
    records.reserve(text_size / 40);  // 16-byte records take 44 characters
    pool.reserve(text_size / 2);
    byte_owners owners;
    conflict first;
    std::vector<made_for_line> made_for;
    for (size_t file = 0; file < files.size(); ++file) {
        origins_in_scope named({files[file].name, nullptr});
        size_t from = records.size();
        read_file_records(files[file], file, rules, records, pool, made_for);
        take_bytes(owners, records, pool, from, first);
    }
    if (first.found) {
        const file_record& a = records[static_cast<size_t>(first.first)];
        const file_record& b = records[static_cast<size_t>(first.second)];
        stop_run(exit_status::refused, "Patches %s and %s both write %x, with %02x and %02x\n", files[a.file].name,
                 files[b.file].name, first.address, byte_at(pool, a, first.address), byte_at(pool, b, first.address));
    }
    merged_patch merged;
    merged.made_for = std::move(made_for);
    merged.text.reserve(pool.size() + records.size() * 8 + 16);
    write_space(merged, records, pool, owners.window, 0, files);
    write_space(merged, records, pool, owners.banks, bank_space_start, files);
    append_record_bytes(merged.text, 0, nullptr, 0, 1);
    merged.origins.push_back({0, files.empty() ? "" : files.front().name, 0});
    return merged;
}

}  // namespace mendle
