// Tiny TR-DOS images for tests: a .TRD disk (catalogue, disk
// information, the files from track 1 on) and an .SCL archive of the same
// files, with its sum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct trdos_part {
    std::string name;  // up to 8
    char type;
    unsigned start, length;  // parameters 1 and 2
    std::string data;        // whole sectors
    bool deleted = false;
};

inline std::string trdos_entry_fields(const trdos_part& part)
{
    std::string entry = part.name + std::string(8 - part.name.size(), ' ');
    entry[0] = part.deleted ? '\x01' : entry[0];
    entry += part.type;
    for (unsigned value : {part.start, part.length}) {
        entry += static_cast<char>(value & 0xFF);
        entry += static_cast<char>(value >> 8);
    }
    entry += static_cast<char>(part.data.size() / 256);
    return entry;
}

inline std::string trd_image(const std::vector<trdos_part>& parts)
{
    std::string image(16 * 256, '\0');  // track 0: catalogue, disk information
    image[0x8E7] = 0x10;
    size_t sector = 16;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string entry = trdos_entry_fields(parts[i]);
        entry += static_cast<char>(sector % 16);
        entry += static_cast<char>(sector / 16);
        image.replace(i * 16, 16, entry);
        image += parts[i].data;
        sector += parts[i].data.size() / 256;
    }
    return image;
}

inline std::string scl_sum(const std::string& bytes)
{
    uint32_t sum = 0;
    for (unsigned char c : bytes)
        sum += c;
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(sum >> (8 * i) & 0xFF);
    return out;
}

inline std::string scl_image(const std::vector<trdos_part>& parts)
{
    std::string image = "SINCLAIR";
    image += static_cast<char>(parts.size());
    for (const trdos_part& part : parts)
        image += trdos_entry_fields(part);
    for (const trdos_part& part : parts)
        image += part.data;
    return image + scl_sum(image);
}

// Sectors of counting bytes from first.
inline std::string sectors_of(size_t count, unsigned first)
{
    std::string data(count * 256, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((first + i) & 0xFF);
    return data;
}

}  // namespace test
