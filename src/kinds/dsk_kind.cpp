// .DSK disks of the +3, the CPC and the PCW: read whole, each record put
// in the first file that loads its address (a +3DOS code file, an AMSDOS
// binary, a CP/M command file), or with -file: in the named file; only the
// patched bytes change, in their sectors.
#include <algorithm>
#include <string>
#include <vector>

#include "disk/cpm_files.h"
#include "disk/dsk_image.h"
#include "disk/file_headers.h"
#include "image/load_range.h"
#include "io/fatal_stop.h"
#include "compare/file_compare.h"
#include "hex/release_check.h"
#include "image/part_listing.h"
#include "io/crc32.h"
#include "kinds/read_whole.h"
#include "patch/file_placement.h"
#include "text/option_text.h"
#include "text/printable_name.h"
#include "text/record_size.h"

namespace mendle {

namespace {

constexpr char dsk_name[] = ".DSK";  // in messages

struct dsk_disk {
    cpm_disk cpm;
    std::vector<cpm_file> files;
};

// A file a patch may reach, and where its data starts after any header.
struct target {
    const cpm_file* file;
    bool loads;  // it has a load address (a header's, or a command file's)
    load_range range;
    uint32_t length;
    uint32_t data_from;
    std::string name;  // as -file: takes it
};

// The file's +3DOS or AMSDOS header, if it has one. It is looked for
// where its sector can be read: a file a patch does not reach may be
// damaged or protected.
file_header header_of(const dsk_disk& disk, const std::string& image, const cpm_file& file)
{
    if (file.length < file_header_size || !cpm_bytes_readable(disk.cpm, file, file_header_size))
        return {};
    unsigned char first[file_header_size];
    for (uint32_t i = 0; i < file_header_size; ++i)
        first[i] = static_cast<unsigned char>(image[cpm_byte_at(disk.cpm, file, i)]);
    return read_file_header(first);
}

// What the file is to a patch: a +3DOS code file, an AMSDOS binary, a
// headerless command file, or none of them.
bool loadable(const dsk_disk& disk, const std::string& image, const cpm_file& file, target& aim)
{
    aim = {&file, false, {}, file.length, 0, {}};
    if (file_header header = header_of(disk, image, file); header.found) {
        aim = {&file, header.loads, {header.start, header.length}, header.length, file_header_size, {}};
        return aim.loads;
    }
    if (same_name(file.type, "COM")) {
        aim = {&file, true, {0x0100, static_cast<uint16_t>(std::min<uint32_t>(file.length, 0xFFFF))}, file.length, 0, {}};
        return true;
    }
    return false;
}

// The file -file: names: by NAME.TYP, or by a NAME alone that one file
// holds whatever its type. Null when none is.
const cpm_file* named_file(const std::vector<cpm_file>& files, std::string_view name)
{
    const cpm_file* bare = nullptr;
    size_t bare_count = 0;
    for (const cpm_file& file : files) {
        if (same_name(cpm_shown_name(file), name))
            return &file;
        if (name.find('.') == std::string_view::npos && same_name(file.name, name)) {
            bare = &file;
            ++bare_count;
        }
    }
    return bare_count == 1 ? bare : nullptr;
}

// The target of a file -file: names: loaded as its header or type says,
// or from the base address over its whole length.
target named_target(const dsk_disk& disk, const std::string& image, const cpm_file& file, const image_settings& settings)
{
    target aim;
    if (!loadable(disk, image, file, aim))
        aim = {&file, false, {settings.base_address, static_cast<uint16_t>(std::min<uint32_t>(file.length, 0xFFFF))},
               file.length, 0, {}};
    aim.name = cpm_shown_name(file);
    return aim;
}

std::vector<target> patch_targets(const dsk_disk& disk, const std::string& image, const image_settings& settings)
{
    std::vector<target> targets;
    if (settings.file_name) {
        const cpm_file* file = named_file(disk.files, settings.file_name);
        if (!file) {
            std::vector<std::string> names;
            for (const cpm_file& each : disk.files)
                names.push_back(cpm_shown_name(each));
            stop_on_no_file(settings.file_name, dsk_name, names);
        }
        return {named_target(disk, image, *file, settings)};
    }
    for (const cpm_file& file : disk.files) {
        target aim;
        if (loadable(disk, image, file, aim)) {
            aim.name = cpm_shown_name(file);
            targets.push_back(aim);
        }
    }
    return targets;
}

dsk_disk read_disk(const std::string& image)
{
    dsk_disk disk;
    disk.cpm = read_cpm_disk(image);
    disk.files = read_cpm_directory(disk.cpm);
    return disk;
}

size_t data_byte_at(const dsk_disk& disk, const target& aim, uint32_t offset)
{
    return cpm_byte_at(disk.cpm, *aim.file, aim.data_from + offset);
}

// A target's CRC-32 over the bytes a patch reaches, the image's or
// another of the same layout; false when a sector of them cannot be read.
bool target_crc(const dsk_disk& disk, const std::string& image, const target& aim, uint32_t& crc)
{
    crc = 0;
    for (uint32_t offset = 0; offset < aim.length; ++offset) {
        size_t at = 0;
        if (cpm_find_byte(disk.cpm, *aim.file, aim.data_from + offset, at) != sector_state::usable || at >= image.size())
            return false;
        auto byte = static_cast<unsigned char>(image[at]);
        crc = crc32_update(crc, &byte, 1);
    }
    return true;
}

// Each file a "Made for" line names, as -file: takes it, met with its CRC.
void note_named_files(release_check* release, const dsk_disk& disk, const image_settings& settings,
                      const std::string& image)
{
    for (const cpm_file& file : disk.files) {
        std::string name = cpm_shown_name(file);
        if (!names_part(release, file_part(name)))
            continue;
        uint32_t crc;  // (a name may hold a NUL: the file itself, not a -file: by its name)
        if (target_crc(disk, image, named_target(disk, image, file, settings), crc))
            note_part(release, file_part(name), crc);
    }
}

void patch_dsk(const image_settings& settings, std::string& image, hex_reader& reader, byte_listing* listing)
{
    dsk_disk disk = read_disk(image);
    note_named_files(reader.release, disk, settings, image);
    std::vector<target> targets = patch_targets(disk, image, settings);
    std::vector<file_target> files = file_targets_of(targets);
    for (size_t t = 0; t < targets.size(); ++t) {  // each listed once a record reaches it
        const target& aim = targets[t];
        files[t].listed = file_listing(printable_name(aim.name), aim.loads, aim.range.start, aim.length);
    }
    std::vector<placed_record> placed = place_file_records(reader, files, file_choice_for(settings.file_name), dsk_name);
    // every sector the records need is judged before anything is written
    std::vector<std::vector<size_t>> positions;
    for (const placed_record& record : placed) {
        std::vector<size_t> at;
        for (size_t i = 0; i < record.data.size(); ++i)
            at.push_back(data_byte_at(disk, targets[record.target], record.offset + static_cast<uint32_t>(i)));
        positions.push_back(std::move(at));
    }
    for (size_t r = 0; r < placed.size(); ++r) {
        const placed_record& record = placed[r];
        const auto* bytes = reinterpret_cast<const unsigned char*>(record.data.data());
        if (listing) {
            int before[most_record_bytes];
            for (size_t i = 0; i < record.data.size(); ++i)
                before[i] = static_cast<unsigned char>(image[positions[r][i]]);
            list_bytes(*listing, record.address, false, before, bytes, record.data.size());
        }
        for (size_t i = 0; i < record.data.size(); ++i)
            image[positions[r][i]] = record.data[i];
    }
}

void diff_dsk(const image_settings& settings, const std::string& original, const std::string& modified,
              image_pair& pair)
{
    dsk_disk disk = read_disk(original);
    read_disk(modified);
    std::vector<target> targets = patch_targets(disk, original, settings);
    // a byte whose sector cannot be read is one mendle stops at: no record goes there
    auto position = [&](size_t t, uint32_t offset) {
        size_t at = 0;
        const target& aim = targets[t];
        bool usable = cpm_find_byte(disk.cpm, *aim.file, aim.data_from + offset, at) ==
                      sector_state::usable;
        return usable ? at : SIZE_MAX;
    };
    // the file whose data -file: would reach, when it is not the one given
    const cpm_file* given = settings.file_name ? named_file(disk.files, settings.file_name) : nullptr;
    auto file_reaching = [&](size_t at) {
        for (const cpm_file& file : disk.files) {
            std::string name = cpm_shown_name(file);
            if (&file == given)
                continue;
            image_settings named = settings;
            named.file_name = name.c_str();
            const target aim = patch_targets(disk, original, named).front();
            for (uint32_t offset = 0; offset < std::min<uint32_t>(aim.length, aim.range.length); ++offset) {
                size_t where = 0;
                if (cpm_find_byte(disk.cpm, file, aim.data_from + offset, where) ==
                        sector_state::usable &&
                    where == at)
                    return name;
            }
        }
        return std::string();
    };
    for (const target& aim : targets) {
        uint32_t original_crc, modified_crc;
        if (target_crc(disk, original, aim, original_crc) && target_crc(disk, modified, aim, modified_crc))
            note_pair_part(pair, file_part(aim.name), original_crc != modified_crc, aim.length, original_crc,
                           modified_crc);
    }
    diff_file_targets(pair, original, modified, file_targets_of(targets), position, [](size_t) { return false; },
                      file_reaching);
}

void patch_read_dsk(const image_settings& settings, hex_reader& reader, image_writer& writer, byte_listing* listing)
{
    std::string image = read_whole_image(*writer.input, dsk_largest_file, dsk_name);
    patch_dsk(settings, image, reader, listing);
    put_whole_file(writer, image);
}

void diff_read_dsk(const image_settings& settings, image_pair& pair, image_writer&)
{
    std::string original, modified;
    read_whole_pair(pair, dsk_largest_file, dsk_name, original, modified);
    diff_dsk(settings, original, modified, pair);
}

// The sectors of a file that cannot be read, counted once each.
unsigned unreadable_sectors(const dsk_disk& disk, const cpm_file& file)
{
    unsigned count = 0;
    for (uint32_t offset = 0; offset < file.length; offset += disk.cpm.format.sector_size) {
        size_t at = 0;
        if (cpm_find_byte(disk.cpm, file, offset, at) != sector_state::usable)
            ++count;
    }
    return count;
}

const char* format_name(const cpm_format& format)
{
    switch (format.first_id) {
    case 0x41: return "CPC system";
    case 0xC1: return "CPC data";
    default: return "+3/PCW";
    }
}

// The container and format, then every file in directory order: its
// header, where it loads, whether a patch by address may go to it.
void list_dsk(const image_settings&, input_stream& in, output_stream& out)
{
    std::string image = read_whole_image(in, dsk_largest_file, dsk_name);
    dsk_disk disk = read_disk(image);
    const dsk_image& container = disk.cpm.container;
    put_listing_line(out, "%s .DSK: %u tracks, %u side%s, %s format\n", container.extended ? "Extended" : "Standard",
                     container.tracks, container.sides, container.sides == 1 ? "" : "s", format_name(disk.cpm.format));
    put_listing_line(out, "%4s %-14s %7s %-22s %6s %6s %-4s %s\n", "User", "Name", "Size", "Header", "Start",
                     "Length", "Find", "Unreadable");
    for (const cpm_file& file : disk.files) {
        target aim;
        bool loads = loadable(disk, image, file, aim);
        file_header header = header_of(disk, image, file);
        const char* kind = header.found ? header.kind : loads ? "none, a command file" : "none";
        put_listing_line(out, "%4u %-14s %7u %-22s %6s %6s %-4s %u\n", file.user,
                         quoted_name(cpm_shown_name(file)).c_str(), file.length, kind,
                         number_or_dash(aim.loads, aim.range.start).c_str(),
                         number_or_dash(aim.loads, aim.length).c_str(), loads ? "yes" : "no",
                         unreadable_sectors(disk, file));
    }
}

}  // namespace

const image_kind_row dsk_kind_row = {.kind = image_kind::dsk,
                                     .option = "-dsk",
                                     .help = "File being patched is a +3, CPC or PCW .DSK disk image",
                                     .role = word_role::image_kind,
                                     .places_records = true,
                                     .takes_file = true,
                                     .patch = patch_read_dsk,
                                     .diff = diff_read_dsk,
                                     .list = list_dsk,
                                     .shown = dsk_name,
                                     .extension = ".dsk",
                                     .signatures = {"MV - CPC", "EXTENDED"}};

}  // namespace mendle
