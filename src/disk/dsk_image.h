// .DSK disk images over byte buffers, standard ("MV - CPC") and extended
// ("EXTENDED"): the tracks in file order and each sector found by its ID,
// never by its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mendle {

inline constexpr size_t dsk_largest_file = size_t{4} << 20;

struct dsk_sector_entry {
    unsigned cylinder;  // C: a controller finds the sector only on the cylinder it names
    unsigned id;        // R
    unsigned size_code; // N
    unsigned st1, st2;
    size_t at;          // its data in the image
    size_t stored;      // the bytes stored for it
};

struct dsk_track {
    bool present = false;  // an extended image may leave a track out
    std::vector<dsk_sector_entry> sectors;
};

struct dsk_image {
    bool extended = false;
    unsigned tracks = 0, sides = 0;
    std::vector<dsk_track> track_list;  // cylinder 0 side 0, cylinder 0 side 1, cylinder 1 side 0, ...
};

// The container's layout, or "Not a .DSK file" (status 1) for another
// signature, "Bad .DSK file" (status 3) for more sides than a disk has or
// more tracks than an extended image's table holds. Tracks whose blocks
// lie past the end are left out; their sectors are judged only where a
// patch needs them.
dsk_image read_dsk(const std::string& image);

// Where the data of sector id on the logical track lies, of size bytes
// (the sector whose ID names the track's cylinder and id, as a disk
// controller finds it):
// "Bad .DSK file" (status 3) when the track does not hold it or it lies
// past the image's end; "Unsupported .DSK file" (status 1) when it is
// there twice, stored shorter, or flagged with an error in ST1 or ST2.
size_t dsk_sector_at(const dsk_image& disk, size_t image_size, size_t track, unsigned id, size_t size);

enum class sector_state { usable, missing, unsupported };

// The same without a stop: where the sector lies, or what is wrong with it.
sector_state dsk_find_sector(const dsk_image& disk, size_t image_size, size_t track, unsigned id, size_t size,
                             size_t& at);

// The lowest sector ID on a logical track, or -1 for none: the order the
// sectors are listed in is the interleave, which says nothing.
int dsk_lowest_id(const dsk_image& disk, size_t track);

}  // namespace mendle
