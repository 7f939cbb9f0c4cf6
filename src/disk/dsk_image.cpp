#include "disk/dsk_image.h"

#include <algorithm>
#include <cstring>

#include "io/byte_fields.h"
#include "io/fatal_stop.h"

namespace mendle {

namespace {

constexpr size_t info_size = 256;  // the disk information block, and each track's
// the disk information block
constexpr size_t tracks_at = 0x30, sides_at = 0x31, track_size_at = 0x32;  // a standard image's one track size
constexpr size_t track_table_at = 0x34, track_table_unit = 256;  // an extended image's track sizes, a byte each
// a track's information block, and each entry of its sector list: C, H,
// R, N, ST1, ST2, and an extended image's stored length
constexpr size_t track_size_code_at = 0x14, sector_count_at = 0x15;
constexpr size_t sector_list_at = 0x18, sector_entry_size = 8;
constexpr size_t entry_cylinder = 0, entry_id = 2, entry_size_code = 3, entry_st1 = 4, entry_st2 = 5, entry_stored = 6;
// the error bits of ST1 and ST2 (not end of cylinder, nor a deleted data
// mark, which drives read as they are)
constexpr unsigned st1_errors = 0x37, st2_errors = 0x33;
constexpr unsigned largest_size_code = 6;  // 8 KiB sectors: the most a controller writes
constexpr unsigned most_sides = 2;

[[noreturn]] void stop_on_bad_dsk()
{
    stop_run(exit_status::broken_io, "Bad .DSK file\n");
}

[[noreturn]] void stop_on_unsupported_dsk()
{
    stop_run(exit_status::refused, "Unsupported .DSK file\n");
}

// A track's information block and its sector list, if the image holds it.
dsk_track read_track(const std::string& image, size_t at, bool extended)
{
    dsk_track track;
    if (at + info_size > image.size() || image.compare(at, 10, "Track-Info") != 0)
        return track;
    track.present = true;
    unsigned track_code = byte_or_zero(image, at + track_size_code_at), count = byte_or_zero(image, at + sector_count_at);
    size_t data = at + info_size;
    for (unsigned i = 0; i < count && sector_list_at + (i + 1) * sector_entry_size <= info_size; ++i) {
        size_t entry = at + sector_list_at + i * sector_entry_size;
        dsk_sector_entry sector;
        sector.cylinder = byte_or_zero(image, entry + entry_cylinder);
        sector.id = byte_or_zero(image, entry + entry_id);
        sector.size_code = byte_or_zero(image, entry + entry_size_code);
        sector.st1 = byte_or_zero(image, entry + entry_st1);
        sector.st2 = byte_or_zero(image, entry + entry_st2);
        // a size code past any sector's stores nothing that can be read
        sector.stored = extended                         ? word_or_zero(image, entry + entry_stored)
                        : track_code <= largest_size_code ? size_t{128} << track_code
                                                          : 0;
        sector.at = data;
        data += sector.stored;
        track.sectors.push_back(sector);
    }
    return track;
}

}  // namespace

dsk_image read_dsk(const std::string& image)
{
    dsk_image disk;
    if (image.compare(0, 8, "EXTENDED") == 0)
        disk.extended = true;
    else if (image.compare(0, 8, "MV - CPC") != 0)
        stop_run(exit_status::refused, "Not a .DSK file\n");
    disk.tracks = byte_or_zero(image, tracks_at);
    disk.sides = byte_or_zero(image, sides_at);
    size_t track_count = size_t{disk.tracks} * disk.sides;
    if (disk.sides > most_sides || (disk.extended && track_table_at + track_count > info_size))
        stop_on_bad_dsk();
    size_t at = info_size;
    for (size_t t = 0; t < track_count; ++t) {
        size_t size = disk.extended ? size_t{byte_or_zero(image, track_table_at + t)} * track_table_unit
                                    : size_t{word_or_zero(image, track_size_at)};
        disk.track_list.push_back(size == 0 ? dsk_track{} : read_track(image, at, disk.extended));
        at += size;
    }
    return disk;
}

sector_state dsk_find_sector(const dsk_image& disk, size_t image_size, size_t track, unsigned id, size_t size,
                             size_t& at)
{
    if (track >= disk.track_list.size() || !disk.track_list[track].present)
        return sector_state::missing;
    const dsk_sector_entry* found = nullptr;
    size_t cylinder = track / std::max(1u, disk.sides);
    for (const dsk_sector_entry& sector : disk.track_list[track].sectors) {
        if (sector.id != id || sector.cylinder != cylinder)
            continue;
        if (found)
            return sector_state::unsupported;  // the same ID twice: which is read depends on the drive
        found = &sector;
    }
    if (!found)
        return sector_state::missing;
    if (found->stored < size || (found->st1 & st1_errors) != 0 || (found->st2 & st2_errors) != 0)
        return sector_state::unsupported;
    if (found->at + size > image_size)
        return sector_state::missing;
    at = found->at;
    return sector_state::usable;
}

size_t dsk_sector_at(const dsk_image& disk, size_t image_size, size_t track, unsigned id, size_t size)
{
    size_t at = 0;
    switch (dsk_find_sector(disk, image_size, track, id, size, at)) {
    case sector_state::usable: return at;
    case sector_state::missing: stop_on_bad_dsk();
    case sector_state::unsupported: stop_on_unsupported_dsk();
    }
    stop_on_bad_dsk();
}

int dsk_lowest_id(const dsk_image& disk, size_t track)
{
    int lowest = -1;
    if (track < disk.track_list.size())
        for (const dsk_sector_entry& sector : disk.track_list[track].sectors)
            if (lowest < 0 || sector.id < static_cast<unsigned>(lowest))
                lowest = static_cast<int>(sector.id);
    return lowest;
}

}  // namespace mendle
