// TR-DOS disks, .TRD images and .SCL archives: read whole, each record put
// in the first 'C' file whose load range holds its address (or with
// -file: in the named file), only the patched bytes changed and for .SCL
// the sum written anew.
#include <algorithm>
#include <string>
#include <vector>

#include "disk/trdos_image.h"
#include "image/load_range.h"
#include "io/fatal_stop.h"
#include "kinds/read_whole.h"

namespace mendle {

namespace {

// A file a patch may reach: the 'C' files at their own addresses, or the
// one -file: names.
struct target {
    const trdos_file* file;
    load_range range;
    uint32_t length;
};

std::vector<target> patch_targets(const trdos_disk& disk, const image_settings& settings)
{
    std::vector<target> targets;
    for (const trdos_file& file : disk.files) {
        if (settings.file_name) {
            if (!trdos_file_named(file, settings.file_name))
                continue;
            if (file.type == 'C')
                return {{&file, {file.start, file.length}, file.length}};
            uint32_t length = file.sectors * static_cast<uint32_t>(trdos_sector_size);
            return {{&file, {settings.base_address, static_cast<uint16_t>(std::min<uint32_t>(length, 0xFFFF))}, length}};
        }
        if (file.type == 'C')
            targets.push_back({&file, {file.start, file.length}, file.length});
    }
    if (settings.file_name)
        stop_run(exit_status::refused, "No file %s on %s file\n", settings.file_name, disk.format->name);
    return targets;
}

// The file's data must lie whole in the image, within its sectors.
void check_file_data(const trdos_disk& disk, const target& aim, size_t image_size)
{
    if (aim.length > aim.file->sectors * trdos_sector_size)
        stop_run(exit_status::broken_io, "Bad %s file\n", disk.format->name);
    if (aim.file->data_at + aim.length > image_size)
        stop_run(exit_status::broken_io, "Premature EOF on %s file\n", disk.format->name);
}

struct placed_record {
    size_t at;  // in the image
    uint16_t address;
    std::string data;
};

// Patches image where it lies: only the bytes records give change.
void patch_trdos(const trdos_format& format, const image_settings& settings, std::string& image, hex_reader& reader,
                 byte_listing* listing)
{
    trdos_disk disk = read_trdos(format, image);
    std::vector<target> targets = patch_targets(disk, settings);
    std::vector<uint32_t> next(targets.size(), 0);  // each file's offset after its last record
    std::vector<char> reached(targets.size(), 0);
    std::vector<placed_record> placed;
    for (;;) {  // every record is placed and checked before anything is written
        record_header header = read_record_header(reader);
        if (header.is_end) {
            verify_checksum(reader);
            break;
        }
        std::string data(header.length, '\0');
        read_hex_bytes(reader.text, reinterpret_cast<unsigned char*>(data.data()), header.length);
        verify_checksum(reader);
        const long line = reader.record_number;
        size_t which = 0;
        if (!settings.file_name) {
            while (which < targets.size() && !range_holds(targets[which].range, header.address))
                ++which;
            if (which == targets.size())
                stop_run(exit_status::refused, "Line %ld: No file loads at %x on %s file\n", line, header.address,
                         format.name);
        }
        const target& aim = targets[which];
        // -file: names one file, as a tape's one block: the records from its
        // first address on; the first holding file takes them by offset
        uint16_t position = static_cast<uint16_t>(aim.range.start + next[which]);
        bool out_of_sequence = settings.file_name ? header.address < position
                                                  : offset_in(aim.range, header.address) < next[which];
        if (out_of_sequence)
            stop_run(exit_status::refused, "Line %ld: Records out of sequence at %x > %x\n", line, header.address,
                     position);
        uint32_t offset = offset_in(aim.range, header.address);
        if (offset + header.length > aim.length)
            stop_run(exit_status::refused, "Line %ld: Record past the end of the file at %x\n", line, header.address);
        if (!reached[which]) {
            check_file_data(disk, aim, image.size());
            write_message("File:    %s %u,%u\n", trdos_shown_name(*aim.file).c_str(), aim.file->start, aim.file->length);
            reached[which] = 1;
        }
        next[which] = offset + header.length;
        placed.push_back({aim.file->data_at + offset, header.address, std::move(data)});
    }
    for (const placed_record& record : placed) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(record.data.data());
        if (listing) {
            int before[255];
            for (size_t i = 0; i < record.data.size(); ++i)
                before[i] = static_cast<unsigned char>(image[record.at + i]);
            list_bytes(*listing, record.address, false, before, bytes, record.data.size());
        }
        image.replace(record.at, record.data.size(), record.data);
    }
    if (format.archive && !placed.empty())
        write_scl_sum(image, disk.sum_at);
}

// The image bytes a patch reaches: each target's data, where no earlier
// target holds the address (mendle would put the record there).
std::vector<char> reachable_bytes(const std::vector<target>& targets, size_t size)
{
    std::vector<char> reachable(size, 0);
    for (size_t t = 0; t < targets.size(); ++t) {
        const target& aim = targets[t];
        if (aim.length > aim.file->sectors * trdos_sector_size || aim.file->data_at + aim.length > size)
            continue;  // mendle stops at a record for it
        for (uint32_t offset = 0; offset < aim.length; ++offset) {
            uint16_t address = static_cast<uint16_t>(aim.range.start + offset);
            bool earlier = false;
            for (size_t before = 0; before < t && !earlier; ++before)
                earlier = range_holds(targets[before].range, address);
            reachable[aim.file->data_at + offset] = !earlier;
        }
    }
    return reachable;
}

void diff_trdos(const trdos_format& format, const image_settings& settings, const std::string& original,
                const std::string& modified, image_pair& pair)
{
    trdos_disk disk = read_trdos(format, original);
    read_trdos(format, modified);
    std::vector<target> targets = patch_targets(disk, settings);
    std::vector<char> reachable = reachable_bytes(targets, original.size());
    auto in_sum = [&](size_t at) { return format.archive && at >= disk.sum_at && at < disk.sum_at + 4; };
    for (size_t at = 0; at < std::min(original.size(), modified.size()); ++at)
        if (original[at] != modified[at] && !reachable[at] && !in_sum(at)) {
            pair.modified_offset = at;
            stop_unreachable(pair);
        }
    if (original.size() != modified.size()) {
        pair.modified_offset = std::min(original.size(), modified.size());
        stop_unreachable(pair);
    }
    // the records: each file's from its first address, files in catalogue order
    record_cutter& cutter = pair.cutter;
    cutter.carries_wrap = false;
    for (const target& aim : targets) {
        start_block_at(cutter, aim.range.start);
        for (uint32_t offset = 0; offset < aim.length && aim.file->data_at + offset < original.size(); ++offset) {
            size_t at = aim.file->data_at + offset;
            if (!reachable[at]) {
                skip_bytes(cutter, 1);
                continue;
            }
            note_byte(cutter, static_cast<unsigned char>(modified[at]), original[at] != modified[at]);
        }
    }
    skip_bytes(cutter, 0);
    // mendle writes the sum anew when a record applied, and keeps it when none
    if (format.archive) {
        std::string expected = cutter.differences > 0 ? modified : original;
        if (cutter.differences > 0)
            write_scl_sum(expected, disk.sum_at);
        for (size_t at = disk.sum_at; at < disk.sum_at + 4; ++at)
            if (expected[at] != modified[at]) {
                pair.modified_offset = at;
                stop_unreachable(pair);
            }
    }
}

void diff_trd(const image_settings& settings, const std::string& original, const std::string& modified,
              image_pair& pair)
{
    diff_trdos(trd_format, settings, original, modified, pair);
}

void diff_scl(const image_settings& settings, const std::string& original, const std::string& modified,
              image_pair& pair)
{
    diff_trdos(scl_format, settings, original, modified, pair);
}

// One more than the largest is read, to tell an image that is too long.
template <const trdos_format& format>
void patch_read_disk(const image_settings& settings, hex_reader& reader, image_writer& writer, byte_listing* listing)
{
    std::string image;
    read_rest_of_input(*writer.input, image, trdos_largest_file);
    if (image.size() > trdos_largest_file)
        stop_run(exit_status::broken_io, "Bad %s file\n", format.name);
    patch_trdos(format, settings, image, reader, listing);
    put_whole_file(writer, image);
}

template <const trdos_format& format, diff_in_memory diff>
void diff_read_disk(const image_settings& settings, image_pair& pair, image_writer&)
{
    std::string original, modified;
    read_rest_of_input(*pair.original, original, trdos_largest_file);
    read_rest_of_input(*pair.modified, modified, trdos_largest_file);
    if (original.size() > trdos_largest_file || modified.size() > trdos_largest_file)
        stop_run(exit_status::broken_io, "Bad %s file\n", format.name);
    diff(settings, original, modified, pair);
}

}  // namespace

const image_kind_row trd_kind_row = {image_kind::trd, "-trd", "File being patched is a TR-DOS .TRD disk image",
                                     word_role::image_kind, 0, true, false,
                                     patch_read_disk<trd_format>, diff_read_disk<trd_format, diff_trd>, ".TRD", ".trd",
                                     {nullptr, nullptr}};
const image_kind_row scl_kind_row = {image_kind::scl, "-scl", "File being patched is a TR-DOS .SCL archive",
                                     word_role::image_kind, 0, true, false,
                                     patch_read_disk<scl_format>, diff_read_disk<scl_format, diff_scl>, ".SCL", ".scl",
                                     {"SINCLAIR", nullptr}};

}  // namespace mendle
