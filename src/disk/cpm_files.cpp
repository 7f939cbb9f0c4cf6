#include "disk/cpm_files.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "io/byte_fields.h"
#include "io/fatal_stop.h"
#include "text/option_text.h"

namespace mendle {

namespace {

// the format record of a +3 or PCW disk, in its first sector
constexpr size_t format_record_size = 16;
constexpr size_t record_sidedness = 1, record_tracks = 2, record_sectors = 3, record_sector_shift = 4;
constexpr size_t record_reserved = 5, record_block_shift = 6, record_directory_blocks = 7;
// a directory entry: user, name, type (their top bits attributes), the
// extent's low and high counts, its 128-byte records, its blocks
constexpr size_t entry_size = 32, entry_user = 0, entry_name = 1, entry_type = 9, entry_extent_low = 12;
constexpr size_t entry_records = 15, entry_extent_high = 14, entry_blocks = 16;
constexpr unsigned most_user = 15, attribute_bit = 0x80, extent_lows = 32;
constexpr uint32_t extent_bytes = 16384, record_bytes = 128;
constexpr unsigned narrow_block_count = 256;  // more blocks take two bytes a number
constexpr unsigned unwritten = 0xE5;  // the filler of a formatted sector
constexpr unsigned cpc_system_id = 0x41, cpc_data_id = 0xC1;
// What a disk can hold, for the numbers of a format record: sectors of
// 128 << 0..6 bytes, as many as a track's sector list names, blocks of
// 1 to 16 KiB, at most 16 of them for the directory (its allocation bits).
constexpr unsigned largest_sector_shift = 6, least_block_shift = 3, largest_block_shift = 7;
constexpr unsigned most_sectors_a_track = 29, most_directory_blocks = 16;

[[noreturn]] void stop_on_bad_dsk()
{
    stop_run(exit_status::broken_io, "Bad .DSK file\n");
}

// The image's track of a track as the format counts them: with sides
// alternating the t-th track of the file; on one side, side 0 of
// cylinder t.
size_t image_track(const cpm_disk& disk, size_t track)
{
    return disk.format.sides_alternate ? track : track * std::max(1u, disk.container.sides);
}

// Where byte offset of a block lies, or what is wrong with its sector.
sector_state find_block_byte(const cpm_disk& disk, unsigned block, uint32_t offset, size_t& at)
{
    const cpm_format& format = disk.format;
    size_t sector = size_t{block} * (format.block_size / format.sector_size) + offset / format.sector_size;
    size_t track = format.reserved_tracks + sector / format.sectors_per_track;
    unsigned id = format.first_id + static_cast<unsigned>(sector % format.sectors_per_track);
    sector_state state =
        dsk_find_sector(disk.container, disk.image->size(), image_track(disk, track), id, format.sector_size, at);
    at += offset % format.sector_size;
    return state;
}

size_t block_byte_at(const cpm_disk& disk, unsigned block, uint32_t offset)
{
    size_t at = 0;
    switch (find_block_byte(disk, block, offset, at)) {
    case sector_state::usable: return at;
    case sector_state::unsupported: stop_run(exit_status::refused, "Unsupported .DSK file\n");
    case sector_state::missing: break;
    }
    stop_on_bad_dsk();
}

// A FAT file system's boot sector (MS-DOS, the PCW16): a jump, then a
// sector size and a cluster size that are powers of two.
bool is_fat_boot_sector(const std::string& image, size_t at)
{
    unsigned jump = byte_or_zero(image, at), sector_size = word_or_zero(image, at + 11);
    unsigned cluster = byte_or_zero(image, at + 13);
    bool jumps = jump == 0xE9 || (jump == 0xEB && byte_or_zero(image, at + 2) == 0x90);
    return jumps && sector_size >= 128 && sector_size <= 4096 && (sector_size & (sector_size - 1)) == 0 &&
           cluster != 0 && (cluster & (cluster - 1)) == 0;
}

}  // namespace

cpm_format read_cpm_format(const dsk_image& disk, const std::string& image)
{
    cpm_format format;
    int lowest = dsk_lowest_id(disk, 0);
    if (lowest == cpc_system_id || lowest == cpc_data_id) {
        format.reserved_tracks = lowest == cpc_system_id ? 2 : 0;
        format.first_id = static_cast<unsigned>(lowest);
        return format;
    }
    // the format record in the first sector of a +3 or PCW disk
    size_t record = dsk_sector_at(disk, image.size(), 0, 1, format_record_size);
    if (is_fat_boot_sector(image, record))
        stop_run(exit_status::refused, "Unsupported .DSK file\n");
    if (byte_or_zero(image, record) == unwritten)
        return format;  // never written: the +3's own
    unsigned sidedness = byte_or_zero(image, record + record_sidedness) & 3;
    if (sidedness == 2)
        stop_run(exit_status::refused, "Unsupported .DSK file\n");  // two sides one after the other
    unsigned tracks = byte_or_zero(image, record + record_tracks), sectors = byte_or_zero(image, record + record_sectors);
    unsigned sector_shift = byte_or_zero(image, record + record_sector_shift);
    unsigned reserved = byte_or_zero(image, record + record_reserved);
    unsigned block_shift = byte_or_zero(image, record + record_block_shift);
    unsigned directory_blocks = byte_or_zero(image, record + record_directory_blocks);
    unsigned sides = sidedness == 1 ? 2 : 1;
    // every number within what a disk can hold before any sum is made of them
    if (sidedness == 3 || tracks == 0 || sectors == 0 || sectors > most_sectors_a_track ||
        sector_shift > largest_sector_shift || block_shift < least_block_shift || block_shift > largest_block_shift ||
        block_shift < sector_shift || directory_blocks == 0 || directory_blocks > most_directory_blocks ||
        reserved >= tracks * sides)
        stop_on_bad_dsk();
    format.sides_alternate = sidedness == 1;
    format.tracks = tracks;
    format.sectors_per_track = sectors;
    format.sector_size = 128u << sector_shift;
    format.reserved_tracks = reserved;
    format.block_size = 128u << block_shift;
    format.directory_blocks = directory_blocks;
    if (cpm_total_blocks(format) <= directory_blocks)
        stop_on_bad_dsk();
    return format;
}

uint32_t cpm_total_blocks(const cpm_format& format)
{
    uint64_t tracks = uint64_t{format.tracks} * (format.sides_alternate ? 2 : 1) - format.reserved_tracks;
    return static_cast<uint32_t>(tracks * format.sectors_per_track * format.sector_size / format.block_size);
}

cpm_disk read_cpm_disk(const std::string& image)
{
    cpm_disk disk;
    disk.container = read_dsk(image);
    disk.image = &image;
    disk.format = read_cpm_format(disk.container, image);
    return disk;
}

namespace {

using file_key = std::tuple<unsigned, std::string, std::string>;  // user, name, type

// An entry's file, its attribute bits masked off.
file_key key_of_entry(const std::string& bytes)
{
    std::string name, type;
    for (size_t i = entry_name; i < entry_type; ++i)
        name += static_cast<char>(bytes[i] & ~attribute_bit);
    for (size_t i = entry_type; i < entry_extent_low; ++i)
        type += static_cast<char>(bytes[i] & ~attribute_bit);
    return {static_cast<unsigned char>(bytes[entry_user]), name, type};
}

// A file from its entries, in extent order: their blocks, and its length.
cpm_file file_of_entries(const file_key& key, const std::map<unsigned, size_t>& extents,
                         const std::vector<std::string>& raw, bool wide)
{
    cpm_file file{std::get<0>(key), std::get<1>(key), std::get<2>(key), {}, 0};
    unsigned last_extent = 0;
    size_t last_entry = 0;
    for (const auto& [extent, entry] : extents) {
        const std::string& bytes = raw[entry];
        for (size_t i = entry_blocks; i < entry_size; i += wide ? 2 : 1) {
            unsigned block =
                static_cast<unsigned char>(bytes[i]) | (wide ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
            if (block != 0)
                file.blocks.push_back(block);
        }
        last_extent = extent;
        last_entry = entry;
    }
    // the extents before the last are full; the last holds its records
    file.length = last_extent * extent_bytes + static_cast<unsigned char>(raw[last_entry][entry_records]) * record_bytes;
    return file;
}

}  // namespace

std::vector<cpm_file> read_cpm_directory(const cpm_disk& disk)
{
    const std::string& image = *disk.image;
    const cpm_format& format = disk.format;
    size_t entries = size_t{format.directory_blocks} * format.block_size / entry_size;
    // each file by user, name and type, with its entries by extent
    std::vector<file_key> order;
    std::map<file_key, std::map<unsigned, size_t>> extents;
    std::vector<std::string> raw(entries);
    for (size_t entry = 0; entry < entries; ++entry) {
        uint32_t at = static_cast<uint32_t>(entry * entry_size);
        // an entry lies in one sector: its size divides every sector size
        raw[entry] = image.substr(block_byte_at(disk, at / format.block_size, at % format.block_size), entry_size);
        const std::string& bytes = raw[entry];
        if (static_cast<unsigned char>(bytes[entry_user]) > most_user)
            continue;  // unused (0xE5) or not a file
        file_key key = key_of_entry(bytes);
        if (extents.find(key) == extents.end())
            order.push_back(key);
        // the logical extent, of 16 KiB each: the high count takes 32 low ones
        unsigned extent = static_cast<unsigned char>(bytes[entry_extent_high]) * extent_lows +
                          static_cast<unsigned char>(bytes[entry_extent_low]);
        extents[key].emplace(extent, entry);  // the first entry of an extent is the one CP/M reads
    }
    bool wide = cpm_total_blocks(format) > narrow_block_count;  // block numbers of two bytes
    std::vector<cpm_file> files;
    for (const file_key& key : order)
        files.push_back(file_of_entries(key, extents[key], raw, wide));
    return files;
}

std::string cpm_shown_name(const cpm_file& file)
{
    std::string name(without_trailing_spaces(file.name));
    std::string_view type = without_trailing_spaces(file.type);
    return type.empty() ? name : name + "." + std::string(type);
}

sector_state cpm_find_byte(const cpm_disk& disk, const cpm_file& file, uint32_t offset, size_t& at)
{
    size_t index = offset / disk.format.block_size;
    if (index >= file.blocks.size())
        return sector_state::missing;
    return find_block_byte(disk, file.blocks[index], offset % disk.format.block_size, at);
}

bool cpm_bytes_readable(const cpm_disk& disk, const cpm_file& file, uint32_t count)
{
    size_t at = 0;
    for (uint32_t offset = 0; offset < count; offset += disk.format.sector_size)
        if (cpm_find_byte(disk, file, offset, at) != sector_state::usable)
            return false;
    return true;
}

size_t cpm_byte_at(const cpm_disk& disk, const cpm_file& file, uint32_t offset)
{
    size_t index = offset / disk.format.block_size;
    if (index >= file.blocks.size())
        stop_on_bad_dsk();
    return block_byte_at(disk, file.blocks[index], offset % disk.format.block_size);
}

}  // namespace mendle
