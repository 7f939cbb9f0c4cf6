#include "disk/trdos_image.h"

#include <cstring>

#include "io/byte_fields.h"
#include "io/fatal_stop.h"
#include "text/option_text.h"

namespace mendle {

namespace {

// The catalogue of a .TRD disk: 128 entries of 16 bytes in the first 8
// sectors, and the disk information in the ninth.
constexpr size_t catalogue_entries = 128, entry_size = 16;
constexpr size_t least_trd = 9 * trdos_sector_size;  // the catalogue and the disk information
constexpr size_t disk_id_at = 0x8E7;
constexpr unsigned char trdos_disk_id = 0x10;
constexpr char deleted_mark = 0x01;  // the first byte of a deleted file's name
constexpr char catalogue_end = 0x00;  // the first byte of the entry after the last
// an entry: name, type, two parameters and the length in sectors, which an
// .SCL entry holds too; then in a .TRD the first sector and track
constexpr size_t entry_name = 0, entry_type = 8, entry_start = 9, entry_length = 11, entry_sectors = 13;
constexpr size_t entry_first_sector = 14, entry_first_track = 15;
constexpr size_t sectors_a_track = 16;
constexpr char scl_signature[] = "SINCLAIR";
constexpr size_t scl_signature_size = 8, scl_entry_size = 14;

// The fields an .SCL entry shares with a .TRD one: name, type, the two
// parameters and the length in sectors.
trdos_file read_entry(const std::string& image, size_t at)
{
    trdos_file file;
    file.name = image.substr(at + entry_name, entry_type - entry_name);
    file.type = image[at + entry_type];
    file.start = word_at(image, at + entry_start);
    file.length = word_at(image, at + entry_length);
    file.sectors = byte_at(image, at + entry_sectors);
    return file;
}

trdos_disk read_trd(const std::string& image)
{
    if (image.size() < least_trd || byte_at(image, disk_id_at) != trdos_disk_id)
        stop_run(exit_status::refused, "Not a .TRD file\n");
    trdos_disk disk;
    disk.format = &trd_format;
    for (size_t entry = 0; entry < catalogue_entries; ++entry) {
        size_t at = entry * entry_size;
        if (image[at] == catalogue_end)
            break;
        trdos_file file = read_entry(image, at);
        file.first_track = byte_at(image, at + entry_first_track);
        file.first_sector = byte_at(image, at + entry_first_sector);
        file.data_at = (size_t(file.first_track) * sectors_a_track + size_t(file.first_sector)) * trdos_sector_size;
        file.deleted = image[at] == deleted_mark;
        disk.catalogue.push_back(file);
        if (!file.deleted)
            disk.files.push_back(file);
    }
    return disk;
}

[[noreturn]] void stop_on_short_scl()
{
    stop_run(exit_status::broken_io, "Premature EOF on .SCL file\n");
}

trdos_disk read_scl(const std::string& image)
{
    for (size_t i = 0; i < scl_signature_size; ++i) {
        if (i >= image.size())
            stop_on_short_scl();  // all that is there matches so far
        if (image[i] != scl_signature[i])
            stop_run(exit_status::refused, "Not a .SCL file\n");
    }
    if (image.size() < scl_signature_size + 1)
        stop_on_short_scl();
    size_t count = byte_at(image, scl_signature_size);
    size_t at = scl_signature_size + 1, data = at + count * scl_entry_size;
    if (image.size() < data)
        stop_on_short_scl();
    trdos_disk disk;
    disk.format = &scl_format;
    for (size_t entry = 0; entry < count; ++entry, at += scl_entry_size) {
        trdos_file file = read_entry(image, at);
        file.data_at = data;
        data += file.sectors * trdos_sector_size;
        file.deleted = image[at] == deleted_mark;  // deleted, as it is once written to a disk
        disk.catalogue.push_back(file);
        if (!file.deleted)
            disk.files.push_back(file);
    }
    if (image.size() < data + scl_sum_size)
        stop_on_short_scl();
    disk.sum_at = data;
    return disk;
}

}  // namespace

const trdos_format trd_format = {".TRD", read_trd, false};
const trdos_format scl_format = {".SCL", read_scl, true};

trdos_disk read_trdos(const trdos_format& format, const std::string& image)
{
    return format.read(image);
}

std::string trdos_shown_name(const trdos_file& file)
{
    return std::string(without_trailing_spaces(file.name)) + "." + file.type;
}

bool trdos_file_named(const trdos_file& file, std::string_view name)
{
    return same_name(file.name, name) || same_name(trdos_shown_name(file), name);
}

void write_scl_sum(std::string& image, size_t sum_at)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < sum_at; ++i)
        sum += byte_at(image, i);
    for (size_t i = 0; i < scl_sum_size; ++i)
        image[sum_at + i] = static_cast<char>(sum >> (8 * i) & 0xFF);
}

}  // namespace mendle
