// The CP/M file system of +3, CPC and PCW disks over a .DSK image: the
// format the first sectors tell, the directory, and where each byte of a
// file lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/dsk_image.h"

namespace mendle {

struct cpm_format {
    bool sides_alternate = false;
    unsigned tracks = 40, sectors_per_track = 9, sector_size = 512;
    unsigned reserved_tracks = 1, block_size = 1024, directory_blocks = 2;
    unsigned first_id = 1;
};

// What the lowest sector ID of cylinder 0 side 0 and, for +3 and PCW
// disks, the format record in sector 1 say: "Bad .DSK file" for numbers
// no disk has, "Unsupported .DSK file" for two sides one after the other
// and for a FAT file system (MS-DOS, the PCW16).
cpm_format read_cpm_format(const dsk_image& disk, const std::string& image);

// The blocks of the disk after its reserved tracks, the directory's
// included.
uint32_t cpm_total_blocks(const cpm_format& format);

// A CP/M disk: the container, the bytes it describes (which outlive it),
// and the format its first sectors tell.
struct cpm_disk {
    dsk_image container;
    const std::string* image = nullptr;
    cpm_format format;
};

// read_dsk and read_cpm_format over the image, with their stops.
cpm_disk read_cpm_disk(const std::string& image);

struct cpm_file {
    unsigned user;
    std::string name, type;        // attributes masked off, spaces kept
    std::vector<unsigned> blocks;  // in order
    uint32_t length;               // whole 128-byte records
};

// The files in directory order of their first entry, each its entries in
// extent order; of two entries for one extent the first.
std::vector<cpm_file> read_cpm_directory(const cpm_disk& disk);

// "NAME.TYP" with trailing spaces dropped, no "." for an empty type.
std::string cpm_shown_name(const cpm_file& file);

// Where byte offset of the file lies, without a stop: what is wrong with
// its sector otherwise (missing too past the file's blocks).
sector_state cpm_find_byte(const cpm_disk& disk, const cpm_file& file, uint32_t offset, size_t& at);

// Whether the file's first count bytes can be read, without a stop: for
// looking at headers, which files a patch never reaches may lack.
bool cpm_bytes_readable(const cpm_disk& disk, const cpm_file& file, uint32_t count);

// Where byte offset of the file lies in the image; the sector it needs is
// judged as dsk_sector_at judges it.
size_t cpm_byte_at(const cpm_disk& disk, const cpm_file& file, uint32_t offset);

}  // namespace mendle
