#include "patch/file_placement.h"

#include <algorithm>
#include <set>
#include <utility>

#include "io/fatal_stop.h"
#include "text/printable_name.h"

namespace mendle {

void stop_on_no_file(const char* name, const char* image_name, const std::vector<std::string>& names)
{
    if (names.empty())
        stop_run(exit_status::refused, "No file %s on %s file\n", name, image_name);
    stop_run(exit_status::refused, "No file %s on %s file\nFiles: %s\n", name, image_name, listed_names(names).c_str());
}

uint32_t offset_for_record(const load_range& range, uint32_t next, uint32_t length, uint16_t address, size_t count,
                           long line, const char* end_name)
{
    uint16_t position = static_cast<uint16_t>(range.start + next);
    uint32_t offset = offset_in(range, address);
    // before the last record's end, or before what loads there at all
    if (offset < next || (!range_holds(range, address) && address < range.start))
        stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", line, address, position);
    if (offset + count > length)
        stop_run(exit_status::refused, "Line %ld: Record past the end of %s at %x\n", line, end_name, address);
    return offset;
}

void warn_of_two_holders(warned_pairs& warned, size_t chosen, size_t other, uint16_t address,
                         const std::string& chosen_name, const std::string& other_name)
{
    if (!warned.insert({chosen, other}).second)
        return;
    std::string first = printable_name(chosen_name), second = printable_name(other_name);
    write_message("Warning: %x is loaded by %s and %s; the first takes it, -file:%s picks the other\n", address,
                  first.c_str(), second.c_str(), second.c_str());
}

std::vector<placed_record> place_file_records(hex_reader& reader, const std::vector<file_target>& targets,
                                              file_choice choice, const char* disk_name)
{
    std::vector<uint32_t> next(targets.size(), 0);  // each file's offset after its last record
    warned_pairs warned;
    std::vector<char> reached(targets.size(), 0);
    std::vector<placed_record> placed;
    record_header header;
    std::string data;
    while (read_data_record(reader, header, data)) {
        const long line = reader.record_number;
        size_t which = 0;
        if (choice == file_choice::by_address) {
            while (which < targets.size() && !range_holds(targets[which].range, header.address))
                ++which;
            if (which == targets.size())
                stop_run(exit_status::refused, "Line %ld: No file loads at %x on %s file\n", line, header.address,
                         disk_name);
            for (size_t other = which + 1; other < targets.size(); ++other)
                if (range_holds(targets[other].range, header.address))
                    warn_of_two_holders(warned, which, other, header.address, targets[which].name, targets[other].name);
        }
        // in the file's byte order, its range wrapping past 0xFFFF or not
        const file_target& aim = targets[which];
        uint32_t offset = offset_for_record(aim.range, next[which], aim.length, header.address, data.size(), line,
                                            printable_name(aim.name).c_str());
        if (!reached[which]) {
            if (!aim.unusable.empty())
                stop_run(exit_status::broken_io, "%s", aim.unusable.c_str());
            write_message("%s", aim.listed.c_str());
            reached[which] = 1;
        }
        next[which] = offset + header.length;
        placed.push_back({which, offset, header.address, std::move(data)});
    }
    return placed;
}

}  // namespace mendle
