// TR-DOS disks over byte buffers: the catalogue of a .TRD disk image or
// an .SCL archive, where each file's data lies, and the .SCL sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mendle {

inline constexpr size_t trdos_largest_file = size_t{1} << 20;
inline constexpr size_t trdos_sector_size = 256;
inline constexpr size_t scl_sum_size = 4;  // the .SCL sum after the files' data, little-endian

struct trdos_disk;

// Where .TRD and .SCL differ, a row each.
struct trdos_format {
    const char* name;  // ".TRD", ".SCL": in messages
    // the catalogue, or a fatal stop for an image that is not of the format
    trdos_disk (*read)(const std::string& image);
    bool has_sum;      // .SCL: the files one after another, then the sum
};

extern const trdos_format trd_format, scl_format;

struct trdos_file {
    std::string name;  // the 8 bytes as stored
    char type;         // 'B' program, 'C' code, 'D' data, '#' stream, or others
    uint16_t start;    // parameter 1: a 'C' file's start address
    uint16_t length;   // parameter 2: a 'C' file's length
    unsigned sectors;
    size_t data_at;    // where its data starts in the image
    int first_track = -1, first_sector = -1;  // a .TRD entry's; an .SCL entry has none
    bool deleted = false;
};

struct trdos_disk {
    const trdos_format* format = nullptr;
    std::vector<trdos_file> files;      // the live entries, in catalogue order
    std::vector<trdos_file> catalogue;  // every entry, the deleted ones too
    size_t sum_at = 0;              // .SCL: where the 4-byte sum lies
};

// The catalogue, or a fatal stop for an image that is not of the format
// ("Not a .TRD file", "Not a .SCL file", "Premature EOF on .SCL file").
// The files' data is not judged here.
trdos_disk read_trdos(const trdos_format& format, const std::string& image);

// "name.T" with trailing spaces dropped, as the listing shows it.
std::string trdos_shown_name(const trdos_file& file);

// The -file: rule: the name, trailing spaces dropped, or that and "." and
// the type letter, letter case ignored.
bool trdos_file_named(const trdos_file& file, std::string_view name);

// The sum of every byte before sum_at, little-endian, written there.
void write_scl_sum(std::string& image, size_t sum_at);

}  // namespace mendle
