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
#include "compare/file_compare.h"
#include "hex/release_check.h"
#include "image/part_listing.h"
#include "io/crc32.h"
#include "kinds/read_whole.h"
#include "patch/file_placement.h"
#include "text/printable_name.h"
#include "text/record_size.h"

namespace mendle {

namespace {

// A file a patch may reach: the 'C' files at their own addresses, or the
// one -file: names.
struct target {
    const trdos_file* file;
    load_range range;
    uint32_t length;
    std::string name;  // as -file: takes it
};

// The target of a file -file: names: a 'C' file at its own addresses,
// any other from the base address over its sectors.
target named_target(const trdos_file& file, const image_settings& settings)
{
    if (file.type == 'C')
        return {&file, {file.start, file.length}, file.length, trdos_shown_name(file)};
    uint32_t length = file.sectors * static_cast<uint32_t>(trdos_sector_size);
    return {&file, {settings.base_address, static_cast<uint16_t>(std::min<uint32_t>(length, 0xFFFF))}, length,
            trdos_shown_name(file)};
}

std::vector<target> patch_targets(const trdos_disk& disk, const image_settings& settings)
{
    std::vector<target> targets;
    std::vector<std::string> names;
    for (const trdos_file& file : disk.files) {
        names.push_back(trdos_shown_name(file));
        if (settings.file_name) {
            if (!trdos_file_named(file, settings.file_name))
                continue;
            return {named_target(file, settings)};
        }
        if (file.type == 'C')
            targets.push_back({&file, {file.start, file.length}, file.length, names.back()});
    }
    if (settings.file_name)
        stop_on_no_file(settings.file_name, disk.format->name, names);
    return targets;
}

// What is wrong with a target's data, if anything: it must lie whole in
// the image, within its sectors. Empty when it does.
std::string data_fault(const trdos_disk& disk, const target& aim, size_t image_size)
{
    if (aim.length > aim.file->sectors * trdos_sector_size)
        return std::string("Bad ") + disk.format->name + " file\n";
    if (aim.file->data_at + aim.length > image_size)
        return std::string("Premature EOF on ") + disk.format->name + " file\n";
    return {};
}

// The targets as records are placed into them: each listed once, or
// stopping the run at its data's fault.
std::vector<file_target> placing_targets(const trdos_disk& disk, const std::vector<target>& targets,
                                         size_t image_size)
{
    std::vector<file_target> files = file_targets_of(targets);
    for (size_t t = 0; t < targets.size(); ++t) {
        const target& aim = targets[t];
        files[t].listed = file_listing(printable_name(aim.name), true, aim.file->start, aim.file->length);
        files[t].unusable = data_fault(disk, aim, image_size);
    }
    return files;
}

// A target's CRC-32 over its bytes in the image, as far as they lie in it.
uint32_t target_crc(const std::string& image, const target& aim)
{
    size_t from = std::min(aim.file->data_at, image.size());
    size_t count = std::min<size_t>(aim.length, image.size() - from);
    return crc32_update(0, reinterpret_cast<const unsigned char*>(image.data() + from), count);
}

// Each file a "Made for" line names, as -file: takes it, met with its CRC.
void note_named_files(release_check* release, const trdos_disk& disk, const image_settings& settings,
                      const std::string& image)
{
    for (const trdos_file& file : disk.files) {
        std::string name = trdos_shown_name(file);
        if (!names_part(release, file_part(name)))
            continue;
        const target aim = named_target(file, settings);  // (a name may hold a NUL: the file itself)
        if (data_fault(disk, aim, image.size()).empty())
            note_part(release, file_part(name), target_crc(image, aim));
    }
}

// Patches image where it lies: only the bytes records give change.
void patch_trdos(const trdos_format& format, const image_settings& settings, std::string& image, hex_reader& reader,
                 byte_listing* listing)
{
    trdos_disk disk = read_trdos(format, image);
    note_named_files(reader.release, disk, settings, image);
    std::vector<target> targets = patch_targets(disk, settings);
    // every record is placed and checked before anything is written
    std::vector<placed_record> placed = place_file_records(reader, placing_targets(disk, targets, image.size()),
                                                           file_choice_for(settings.file_name), format.name);
    bool changed = false;
    for (const placed_record& record : placed) {
        size_t at = targets[record.target].file->data_at + record.offset;
        const auto* bytes = reinterpret_cast<const unsigned char*>(record.data.data());
        if (listing) {
            int before[most_record_bytes];
            for (size_t i = 0; i < record.data.size(); ++i)
                before[i] = static_cast<unsigned char>(image[at + i]);
            list_bytes(*listing, record.address, false, before, bytes, record.data.size());
        }
        changed = changed || image.compare(at, record.data.size(), record.data) != 0;
        image.replace(at, record.data.size(), record.data);
    }
    // a patch applied already leaves the archive as it is, its sum too
    if (format.has_sum && changed)
        write_scl_sum(image, disk.sum_at);
}

void diff_trdos(const trdos_format& format, const image_settings& settings, const std::string& original,
                const std::string& modified, image_pair& pair)
{
    trdos_disk disk = read_trdos(format, original);
    read_trdos(format, modified);
    std::vector<target> targets = patch_targets(disk, settings);
    auto position = [&](size_t t, uint32_t offset) {
        const target& aim = targets[t];
        bool usable = data_fault(disk, aim, original.size()).empty();
        return usable ? aim.file->data_at + offset : SIZE_MAX;  // mendle stops at a record for a file that is not
    };
    auto in_sum = [&](size_t at) { return format.has_sum && at >= disk.sum_at && at < disk.sum_at + scl_sum_size; };
    // the file whose data -file: would reach, when it is not the one given
    auto file_reaching = [&](size_t at) {
        for (const trdos_file& file : disk.files) {
            image_settings named = settings;
            std::string name = trdos_shown_name(file);
            named.file_name = name.c_str();
            const target aim = patch_targets(disk, named).front();
            if (at >= file.data_at && at - file.data_at < std::min<uint32_t>(aim.length, aim.range.length) &&
                !(settings.file_name && trdos_file_named(file, settings.file_name)))
                return name;
        }
        return std::string();
    };
    for (const target& aim : targets)
        if (data_fault(disk, aim, original.size()).empty() && data_fault(disk, aim, modified.size()).empty())
            note_pair_part(pair, file_part(aim.name),
                           original.compare(aim.file->data_at, aim.length, modified, aim.file->data_at, aim.length) != 0,
                           aim.length, target_crc(original, aim), target_crc(modified, aim));
    bool differs =
        diff_file_targets(pair, original, modified, file_targets_of(targets), position, in_sum, file_reaching);
    // mendle writes the sum anew when a record changed a byte, and keeps it otherwise
    if (format.has_sum) {
        std::string expected = differs ? modified : original;
        if (differs)
            write_scl_sum(expected, disk.sum_at);
        for (size_t at = disk.sum_at; at < disk.sum_at + scl_sum_size; ++at)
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

template <const trdos_format& format>
void patch_read_disk(const image_settings& settings, hex_reader& reader, image_writer& writer, byte_listing* listing)
{
    std::string image = read_whole_image(*writer.input, trdos_largest_file, format.name);
    patch_trdos(format, settings, image, reader, listing);
    put_whole_file(writer, image);
}

template <const trdos_format& format, diff_in_memory diff>
void diff_read_disk(const image_settings& settings, image_pair& pair, image_writer&)
{
    std::string original, modified;
    read_whole_pair(pair, trdos_largest_file, format.name, original, modified);
    diff(settings, original, modified, pair);
}

// Every catalogue entry: its name as -file: takes it, its parameters and
// sectors, and whether a patch by address may go to it.
template <const trdos_format& format>
void list_disk(const image_settings&, input_stream& in, output_stream& out)
{
    std::string image = read_whole_image(in, trdos_largest_file, format.name);
    trdos_disk disk = read_trdos(format, image);
    put_listing_line(out, "%s: %zu files, %zu deleted\n", format.name, disk.files.size(),
                     disk.catalogue.size() - disk.files.size());
    put_listing_line(out, "%4s %-14s %6s %6s %7s %5s %6s %s\n", "File", "Name", "Start", "Length", "Sectors", "Track",
                     "Sector", "Find");
    unsigned number = 0;
    for (const trdos_file& file : disk.catalogue) {
        const char* find = file.deleted ? "deleted" : file.type == 'C' ? "yes" : "no";
        put_listing_line(out, "%4u %-14s %6u %6u %7u %5s %6s %s\n", ++number, quoted_name(trdos_shown_name(file)).c_str(),
                         file.start, file.length, file.sectors,
                         number_or_dash(file.first_track >= 0, static_cast<unsigned>(file.first_track)).c_str(),
                         number_or_dash(file.first_sector >= 0, static_cast<unsigned>(file.first_sector)).c_str(), find);
    }
}

}  // namespace

const image_kind_row trd_kind_row = {.kind = image_kind::trd,
                                     .option = "-trd",
                                     .help = "File being patched is a TR-DOS .TRD disk image",
                                     .role = word_role::image_kind,
                                     .places_records = true,
                                     .takes_file = true,
                                     .patch = patch_read_disk<trd_format>,
                                     .diff = diff_read_disk<trd_format, diff_trd>,
                                     .list = list_disk<trd_format>,
                                     .shown = ".TRD",
                                     .extension = ".trd"};
const image_kind_row scl_kind_row = {.kind = image_kind::scl,
                                     .option = "-scl",
                                     .help = "File being patched is a TR-DOS .SCL archive",
                                     .role = word_role::image_kind,
                                     .places_records = true,
                                     .takes_file = true,
                                     .patch = patch_read_disk<scl_format>,
                                     .diff = diff_read_disk<scl_format, diff_scl>,
                                     .list = list_disk<scl_format>,
                                     .shown = ".SCL",
                                     .extension = ".scl",
                                     .signatures = {"SINCLAIR"}};

}  // namespace mendle
