// Tiny .DSK images for tests: standard ("MV - CPC") or extended, one
// side, 9 sectors of 512 bytes a track listed in a given order; the bytes
// of each logical sector (track-major, from the first ID) come from a
// function.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test {

struct dsk_layout {
    unsigned tracks = 40;
    unsigned first_id = 0xC1;
    std::vector<unsigned> order = {0, 5, 1, 6, 2, 7, 3, 8, 4};  // listed order of the 9 sectors: interleaved
    bool extended = false;
};

inline std::string dsk_image_of(const dsk_layout& layout, const std::function<std::string(unsigned track, unsigned sector)>& bytes)
{
    const size_t track_size = 256 + 9 * 512;
    std::string image = layout.extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n" : "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
    image.resize(256, '\0');
    image[0x30] = static_cast<char>(layout.tracks);
    image[0x31] = 1;
    if (layout.extended) {
        for (unsigned t = 0; t < layout.tracks; ++t)
            image[0x34 + t] = static_cast<char>(track_size / 256);
    } else {
        image[0x32] = static_cast<char>(track_size & 0xFF);
        image[0x33] = static_cast<char>(track_size >> 8);
    }
    for (unsigned t = 0; t < layout.tracks; ++t) {
        std::string info = "Track-Info\r\n";
        info.resize(256, '\0');
        info[0x10] = static_cast<char>(t);
        info[0x14] = 2;
        info[0x15] = 9;
        std::string data;
        for (size_t i = 0; i < layout.order.size(); ++i) {
            unsigned sector = layout.order[i];
            size_t entry = 0x18 + i * 8;
            info[entry] = static_cast<char>(t);
            info[entry + 2] = static_cast<char>(layout.first_id + sector);
            info[entry + 3] = 2;
            if (layout.extended) {
                info[entry + 6] = 0;
                info[entry + 7] = 2;  // 512 stored
            }
            std::string contents = bytes(t, sector);
            contents.resize(512, '\xE5');
            data += contents;
        }
        image += info + data;
    }
    return image;
}

// A +3DOS header for a CODE file of length bytes at load, its sum right.
inline std::string plus3dos_header(unsigned load, unsigned length)
{
    std::string header(128, '\0');
    header.replace(0, 8, "PLUS3DOS");
    header[8] = 0x1A;
    header[9] = 1;
    unsigned total = 128 + length;
    for (int i = 0; i < 4; ++i)
        header[11 + i] = static_cast<char>(total >> (8 * i) & 0xFF);
    header[15] = 3;
    header[16] = static_cast<char>(length & 0xFF);
    header[17] = static_cast<char>(length >> 8);
    header[18] = static_cast<char>(load & 0xFF);
    header[19] = static_cast<char>(load >> 8);
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += static_cast<unsigned char>(header[i]);
    header[127] = static_cast<char>(sum & 0xFF);
    return header;
}

}  // namespace test
