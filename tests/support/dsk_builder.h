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

// An AMSDOS header for a binary file AMS.BIN of length bytes at load.
inline std::string amsdos_header(unsigned load, unsigned length)
{
    std::string header(128, '\0');
    header.replace(1, 11, "AMS     BIN");
    header[18] = 2;
    header[21] = static_cast<char>(load & 0xFF);
    header[22] = static_cast<char>(load >> 8);
    header[24] = static_cast<char>(length & 0xFF);
    header[25] = static_cast<char>(length >> 8);
    unsigned sum = 0;
    for (int i = 0; i < 67; ++i)
        sum += static_cast<unsigned char>(header[i]);
    header[67] = static_cast<char>(sum & 0xFF);
    header[68] = static_cast<char>(sum >> 8);
    return header;
}

// A directory entry of user 0: NAME    TYP, its extent, its 128-byte
// records, its blocks.
inline std::string directory_entry(const std::string& name, unsigned extent, unsigned records, std::vector<unsigned> blocks)
{
    std::string entry(32, '\0');
    entry.replace(1, 11, name);
    entry[12] = static_cast<char>(extent);
    entry[15] = static_cast<char>(records);
    for (size_t i = 0; i < blocks.size(); ++i)
        entry[16 + i] = static_cast<char>(blocks[i]);
    return entry;
}

// A +3 disk (its format record never written, so the +3's own
// format: one reserved track, IDs from 1): CODE.BIN with a +3DOS header
// in block 2, AMS.BIN with an AMSDOS header in block 3, BIG.COM in two
// directory entries over blocks 4-20 (crossing tracks), DATA.DAT with no
// header in block 21; the first 6 tracks hold them all.
inline std::string plus3_disk(unsigned tracks = 40)
{
    dsk_layout layout;
    layout.first_id = 1;
    layout.tracks = tracks;
    std::string directory = directory_entry("CODE    BIN", 0, 2, {2}) + directory_entry("AMS     BIN", 0, 2, {3}) +
                            directory_entry("BIG     COM", 1, 8, {20}) +  // the second extent first
                            directory_entry("BIG     COM", 0, 128, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) +
                            directory_entry("DATA    DAT", 0, 8, {21});
    directory.resize(512, '\xE5');
    return dsk_image_of(layout, [&](unsigned track, unsigned sector) {
        if (track == 0)
            return std::string(512, '\xE5');  // the format record never written
        unsigned logical = (track - 1) * 9 + sector;
        if (logical == 0)
            return directory;
        if (logical < 4)
            return std::string(512, '\xE5');
        std::string data(512, static_cast<char>(logical));
        if (logical == 4)
            data.replace(0, 128, plus3dos_header(0x8000, 200));
        if (logical == 6)
            data.replace(0, 128, amsdos_header(0x9000, 100));
        return data;
    });
}

}  // namespace test
