/*
 * Finds the files of a CP/M disk inside a .DSK image. read_cpm_format works out the layout first,
 * read_cpm_directory uses it to list each file with its blocks, and cpm_byte_at turns an offset in
 * such a file into an offset in the image. Every step must be given the same disk, image and
 * format. Positions go from block to logical sector to track and sector id, and the dsk functions
 * do the final lookup.
 */
#include "disk/cpm_files.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "io/fatal_stop.h"

namespace mendle {

namespace {

// Bytes beyond the image read as zero, so a short image cannot cause a read past its end.
unsigned byte_at(const std::string& image, size_t at)
{
    return at < image.size() ? static_cast<unsigned char>(image[at]) : 0;
}

// The image's track of a track as the format counts them: with sides
// alternating the t-th track of the file; on one side, side 0 of
// cylinder t.
size_t image_track(const dsk_image& disk, const cpm_format& format, unsigned track)
{
    // The image's tracks are counted over both sides, so on a two-sided image cylinder 3 of side 0
    // is track 6. A side count of 0 is treated as 1.
    return format.sides_alternate ? track : size_t{track} * std::max(1u, disk.sides);
}

// Where a logical sector (counted from the first track after the reserved
// ones) lies.
size_t sector_at(const dsk_image& disk, const std::string& image, const cpm_format& format, size_t sector)
{
    // With 1 reserved track, 9 sectors per track and first id 1, logical sector 20 lies on track 3
    // with id 3.
    unsigned track = format.reserved_tracks + static_cast<unsigned>(sector / format.sectors_per_track);
    unsigned id = format.first_id + static_cast<unsigned>(sector % format.sectors_per_track);
    return dsk_sector_at(disk, image.size(), image_track(disk, format, track), id, format.sector_size);
}

size_t block_byte_at(const dsk_image& disk, const std::string& image, const cpm_format& format, unsigned block,
                     uint32_t offset)
{
    // With blocks of 1024 and sectors of 512, offset 700 of block 5 is in logical sector 5 * 2 + 1
    // = 11, at byte 188.
    size_t sector = size_t{block} * (format.block_size / format.sector_size) + offset / format.sector_size;
    return sector_at(disk, image, format, sector) + offset % format.sector_size;
}

}  // namespace

// The first sector id of track 0 decides: 0x41 and 0xC1 settle the format at once and keep
// cpm_format's other defaults, while other ids leave it to the record on the disk.
cpm_format read_cpm_format(const dsk_image& disk, const std::string& image)
{
    cpm_format format;
    int first = dsk_first_id(disk, 0);
    if (first == 0x41 || first == 0xC1) {
        format.reserved_tracks = first == 0x41 ? 2 : 0;
        format.first_id = static_cast<unsigned>(first);
        return format;
    }
    // the format record in the first sector of a +3 or PCW disk
    size_t record = dsk_sector_at(disk, image.size(), 0, 1, 16);
    if (byte_at(image, record) == 0xE5)
        return format;  // never written: the +3's own
    unsigned sidedness = byte_at(image, record + 1) & 3;
    if (sidedness > 1)
        stop_run(exit_status::refused, "Unsupported .DSK file\n");
    format.sides_alternate = sidedness == 1;
    format.tracks = byte_at(image, record + 2);
    format.sectors_per_track = byte_at(image, record + 3);
    format.sector_size = 128u << byte_at(image, record + 4);
    format.reserved_tracks = byte_at(image, record + 5);
    format.block_size = 128u << byte_at(image, record + 6);
    format.directory_blocks = byte_at(image, record + 7);
    // No sectors per track would mean a division by zero in sector_at, and a block smaller than a
    // sector would make the sectors per block zero.
    if (format.sectors_per_track == 0 || format.block_size < format.sector_size || format.sector_size > 8192 ||
        format.block_size > 32768)
        stop_run(exit_status::broken_io, "Bad .DSK file\n");
    return format;
}

std::vector<cpm_file> read_cpm_directory(const dsk_image& disk, const std::string& image, const cpm_format& format)
{
    // One side of 40 tracks with 1 reserved, 9 sectors of 512 and blocks of 1024 gives 39 * 9 *
    // 512 / 1024 = 175 blocks, so one-byte numbers do. Two sides of 80 tracks with blocks of 2048
    // give 357 and need two bytes.
    unsigned total_blocks = (format.tracks * (format.sides_alternate ? 2 : 1) - format.reserved_tracks) *
                            format.sectors_per_track * format.sector_size / format.block_size;
    bool wide = total_blocks > 256;  // block numbers of two bytes
    size_t entries = size_t{format.directory_blocks} * format.block_size / 32;
    // each file by user, name and type, with its entries by extent
    std::vector<std::tuple<unsigned, std::string, std::string>> order;
    std::map<std::tuple<unsigned, std::string, std::string>, std::map<unsigned, size_t>> extents;
    std::vector<std::string> raw(entries);
    for (size_t entry = 0; entry < entries; ++entry) {
        uint32_t at = static_cast<uint32_t>(entry * 32);
        std::string bytes;
        // an entry lies in one sector: 32 divides every sector size
        bytes = image.substr(block_byte_at(disk, image, format, at / format.block_size, at % format.block_size), 32);
        raw[entry] = bytes;
        unsigned user = static_cast<unsigned char>(bytes[0]);
        if (user > 15)
            continue;  // unused (0xE5) or not a file
        std::string name, type;
        // CP/M keeps attributes in the top bits of these characters; left in, they would split one
        // file into several keys.
        for (size_t i = 1; i < 9; ++i)
            name += static_cast<char>(bytes[i] & 0x7F);
        for (size_t i = 9; i < 12; ++i)
            type += static_cast<char>(bytes[i] & 0x7F);
        auto key = std::make_tuple(user, name, type);
        // order keeps the files as the directory first shows them, which the sorted map alone
        // would lose.
        if (extents.find(key) == extents.end())
            order.push_back(key);
        // Byte 14 counts groups of 32 extents: 1 there and 3 in byte 12 make extent 35.
        unsigned extent = static_cast<unsigned char>(bytes[14]) * 32 + static_cast<unsigned char>(bytes[12]);
        // If two entries claim the same extent of a file, the later one replaces the earlier.
        extents[key][extent] = entry;
    }
    std::vector<cpm_file> files;
    for (const auto& key : order) {
        cpm_file file{std::get<0>(key), std::get<1>(key), std::get<2>(key), {}, 0};
        unsigned last_extent = 0;
        size_t last_entry = 0;
        // The map yields extents in rising order, so the blocks come out in file order even when
        // the directory holds the entries in another.
        for (const auto& [extent, entry] : extents[key]) {
            const std::string& bytes = raw[entry];
            for (size_t i = 16; i < 32; i += wide ? 2 : 1) {
                // The low byte comes first: 0x2C 0x01 is block 300. An entry has room for 16
                // narrow or 8 wide numbers, and a zero marks an unused place.
                unsigned block = static_cast<unsigned char>(bytes[i]) |
                                 (wide ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
                if (block != 0)
                    file.blocks.push_back(block);
            }
            last_extent = extent;
            last_entry = entry;
        }
        // The highest extent sets the length, its byte 15 counting records of 128 bytes: extent 1
        // with 5 records gives 16384 + 640 = 17024.
        file.length = last_extent * 16384 + static_cast<unsigned char>(raw[last_entry][15]) * 128u;
        files.push_back(file);
    }
    return files;
}

// Drops the padding of the fixed fields: "GAME    " with "BAS" gives GAME.BAS, and a blank type
// leaves out the dot as well.
std::string cpm_shown_name(const cpm_file& file)
{
    std::string name = file.name, type = file.type;
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    return type.empty() ? name : name + "." + type;
}

// Asks in advance what cpm_byte_at would otherwise answer by ending the run: whether the file has
// a block for each offset and the disk a usable sector. A count of 0 is readable.
bool cpm_bytes_readable(const dsk_image& disk, const std::string& image, const cpm_format& format,
                        const cpm_file& file, uint32_t count)
{
    // One look per sector is enough: a count of 1000 with sectors of 512 checks offsets 0 and 512.
    for (uint32_t offset = 0; offset < count; offset += format.sector_size) {
        size_t index = offset / format.block_size;
        if (index >= file.blocks.size())
            return false;
        size_t sector = size_t{file.blocks[index]} * (format.block_size / format.sector_size) +
                        offset % format.block_size / format.sector_size;
        unsigned track = format.reserved_tracks + static_cast<unsigned>(sector / format.sectors_per_track);
        unsigned id = format.first_id + static_cast<unsigned>(sector % format.sectors_per_track);
        size_t at = 0;
        if (dsk_find_sector(disk, image.size(), image_track(disk, format, track), id, format.sector_size, at) !=
            sector_state::usable)
            return false;
    }
    return true;
}

size_t cpm_byte_at(const dsk_image& disk, const std::string& image, const cpm_format& format, const cpm_file& file,
                   uint32_t offset)
{
    // With blocks of 1024, offset 2500 is byte 452 of the file's third block. The directory's
    // length may claim more than its blocks hold, hence the check.
    size_t index = offset / format.block_size;
    if (index >= file.blocks.size())
        stop_run(exit_status::broken_io, "Bad .DSK file\n");
    return block_byte_at(disk, image, format, file.blocks[index], offset % format.block_size);
}

}  // namespace mendle
