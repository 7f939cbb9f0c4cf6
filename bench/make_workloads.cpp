// Writes one benchmark workload into a folder: in.bin (the image),
// patch.hex, expected.bin (the output mendle must give, computed here
// independently) and args (mendle's options). Deterministic.
//
//   make_workloads NAME FOLDER [SIZE]   NAME: w1 w2 w2-255 w2-crlf w3 w4 w5 w6 w7 w8 w9 w15-trd w15-scl w16 w17
//   (w8 and w9 are pairs for mendle-diff: in.bin the original, expected.bin
//   the modified image)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

uint64_t state = 0x9E3779B97F4A7C15u;

uint8_t next_byte()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint8_t>(state >> 24);
}

std::string random_bytes(uint64_t count)
{
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(next_byte());
    return bytes;
}

std::string hex_pair(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string hex_record(unsigned address, const std::string& data, const char* line_end)
{
    unsigned sum = data.size() + (address >> 8) + (address & 0xFF);
    std::string text = ":";
    text += hex_pair(data.size()) + hex_pair(address >> 8) + hex_pair(address) + "00";
    for (char c : data) {
        text += hex_pair(static_cast<uint8_t>(c));
        sum += static_cast<uint8_t>(c);
    }
    return text + hex_pair(0x100 - (sum & 0xFF)) + line_end;
}

// Records of record_size bytes covering [address, address + length),
// written over image at offset (address - base).
std::string patch_range(std::string& expected, unsigned base, unsigned address, unsigned length,
                        unsigned record_size, const char* line_end = "\n")
{
    std::string hex;
    for (unsigned at = 0; at < length; at += record_size) {
        unsigned count = std::min(record_size, length - at);
        std::string data = random_bytes(count);
        hex += hex_record((address + at) & 0xFFFF, data, line_end);
        uint64_t offset = address + at - base;
        if (expected.size() < offset + count)
            expected.resize(offset + count, '\0');
        expected.replace(offset, count, data);
    }
    return hex;
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string tape_block(uint8_t flag, const std::string& data)
{
    uint8_t sum = flag;
    for (char c : data)
        sum ^= static_cast<uint8_t>(c);
    std::string block;
    block += static_cast<char>((data.size() + 2) & 0xFF);
    block += static_cast<char>((data.size() + 2) >> 8);
    block += static_cast<char>(flag);
    return block + data + static_cast<char>(sum);
}

std::string tape_header(uint8_t type, const std::string& name, unsigned length, unsigned start)
{
    std::string data(1, static_cast<char>(type));
    data += (name + std::string(10, ' ')).substr(0, 10);
    for (unsigned word : {length, start, 0x8000u}) {
        data += static_cast<char>(word & 0xFF);
        data += static_cast<char>(word >> 8);
    }
    return tape_block(0x00, data);
}

// A .TZX standard speed block around a .TAP block's content.
std::string tzx_standard(const std::string& tap_block)
{
    std::string content = tap_block.substr(2);
    std::string block = "\x10";
    block += static_cast<char>(1000 & 0xFF);
    block += static_cast<char>(1000 >> 8);
    block += static_cast<char>(content.size() & 0xFF);
    block += static_cast<char>(content.size() >> 8);
    return block + content;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_workloads NAME FOLDER [SIZE]\n");
        return 1;
    }
    std::string name = argv[1];
    fs::path folder = argv[2];
    uint64_t size = argc > 3 ? std::strtoull(argv[3], nullptr, 0) : uint64_t{1} << 30;
    fs::create_directories(folder);
    std::string args, hex;
    // in.bin is image then filler repeated; expected.bin is expected then
    // the same filler.
    std::string image, expected, filler;
    uint64_t repeats = 0;

    if (name == "w1") {
        // nearly all copying: 16 records of 16 bytes from 0x8000; the size
        // is taken in whole MiB
        image = random_bytes(1 << 20);
        expected = image;
        hex = patch_range(expected, 0x8000, 0x8000, 256, 16) + ":00000001FF\n";
        filler = random_bytes(1 << 20);
        repeats = size > image.size() ? (size - image.size()) / filler.size() : 0;
    } else if (name == "w2" || name == "w2-255" || name == "w2-crlf") {
        // a 64 KiB image wholly covered by records
        image = random_bytes(65536);
        expected = image;
        hex = patch_range(expected, 0, 0, 65536, name == "w2-255" ? 255 : 16,
                          name == "w2-crlf" ? "\r\n" : "\n");
        hex += name == "w2-crlf" ? ":00000001FF\r\n" : ":00000001FF\n";
        args = "-b0";
    } else if (name == "w3") {
        // a 48K snapshot with 16 KiB of patch at 0x8000
        image = random_bytes(49179);
        expected = image;
        hex = patch_range(expected, 0x3FE5, 0x8000, 16384, 32) + ":00000001FF\n";
        args = "-sna";
    } else if (name == "w4") {
        // a tape: loader, 48 KiB of code patched with 4 KiB, then data blocks
        std::string code = random_bytes(49152), patched = code;
        hex = patch_range(patched, 0x8000, 0x8000 + 8192, 4096, 32) + ":00000001FF\n";
        std::string lead = tape_header(0, "loader", 200, 10) + tape_block(0xFF, random_bytes(200)) +
                           tape_header(3, "code", 49152, 0x8000);
        image = lead + tape_block(0xFF, code);
        expected = lead + tape_block(0xFF, patched);
        args = "-tap";
        filler = tape_block(0xFF, random_bytes(65000));
        repeats = (size + filler.size() - 1) / filler.size();
    } else if (name == "w6") {
        // w4 as a .TZX file
        std::string code = random_bytes(49152), patched = code;
        hex = patch_range(patched, 0x8000, 0x8000 + 8192, 4096, 32) + ":00000001FF\n";
        std::string lead = std::string("ZXTape!\x1A\x01\x14") +
                           tzx_standard(tape_header(0, "loader", 200, 10)) +
                           tzx_standard(tape_block(0xFF, random_bytes(200))) +
                           tzx_standard(tape_header(3, "code", 49152, 0x8000));
        image = lead + tzx_standard(tape_block(0xFF, code));
        expected = lead + tzx_standard(tape_block(0xFF, patched));
        args = "-tzx";
        filler = tzx_standard(tape_block(0xFF, random_bytes(65000)));
        repeats = (size + filler.size() - 1) / filler.size();
    } else if (name == "w7") {
        // a 128K .SNA image with bank 3 paged, half of each bank in runs,
        // for snapconv to turn into a .Z80 file; 4 KiB of patch spread
        // over the three pages seen
        std::string header(27, '\0');
        header[24] = static_cast<char>(0xFF);  // SP 0xFF00
        header[25] = 1;
        auto bank = [](unsigned number) {
            std::string data = random_bytes(16384);
            for (size_t i = 0; i < data.size(); ++i)
                if ((i / 512 + number) % 2 == 0)
                    data[i] = 0;
            return data;
        };
        image = header + bank(5) + bank(2) + bank(3) + std::string{0x00, static_cast<char>(0x80), 3, 0};
        for (unsigned number : {0u, 1u, 4u, 6u, 7u})
            image += bank(number);
        expected = image;
        for (unsigned address : {0x5000u, 0x9000u, 0xD000u})
            hex += patch_range(expected, 0x3FE5, address, 1366, 32);
        hex += ":00000001FF\n";
        args = "-z80";
    } else if (name == "w8") {
        // two images of the size given, 16 bytes apart, scattered: written
        // here a filler at a time
        filler = random_bytes(1 << 20);
        repeats = size / filler.size();
        std::ofstream in(folder / "in.bin", std::ios::binary), out(folder / "expected.bin", std::ios::binary);
        for (uint64_t i = 0; i < repeats; ++i) {
            in << filler;
            std::string changed = filler;
            if (i % (repeats / 16 > 0 ? repeats / 16 : 1) == 0 && i / (repeats / 16 > 0 ? repeats / 16 : 1) < 16)
                changed[(i * 7919) % changed.size()] ^= 0x5A;
            out << changed;
        }
        write_file(folder / "args", "-b0\n");
        return 0;
    } else if (name == "w13" || name == "w14") {
        // w13: 10^4 changes of 16 bytes spread evenly over an image of the
        // size given, the last in its final MiB; the bench makes the patch
        // with mendle-diff. w14: 64 MiB, one byte changed in every KiB.
        if (name == "w14")
            size = uint64_t{64} << 20;
        filler = random_bytes(1 << 20);
        repeats = size / filler.size();
        const uint64_t total = repeats * filler.size();
        const uint64_t changes = name == "w13" ? 10000 : total / 1024, step = total / changes;
        std::ofstream in(folder / "in.bin", std::ios::binary), out(folder / "expected.bin", std::ios::binary);
        uint64_t next_change = step - 1 - (name == "w13" ? 16 : 0);
        for (uint64_t i = 0; i < repeats; ++i) {
            in << filler;
            std::string changed = filler;
            const uint64_t from = i * filler.size(), to = from + filler.size();
            for (; next_change < to; next_change += step)
                for (uint64_t at = next_change; at < next_change + (name == "w13" ? 16 : 1) && at < to; ++at)
                    changed[at - from] = static_cast<char>(changed[at - from] ^ 0x5A);
            out << changed;
        }
        write_file(folder / "args", "-b0\n");
        return 0;
    } else if (name == "w9") {
        // two 64 KiB images that differ everywhere
        image = random_bytes(65536);
        expected = image;
        for (char& c : expected)
            c = static_cast<char>(c ^ 0xA5);
        args = "-b0";
    } else if (name == "w15-trd" || name == "w15-scl") {
        // a 640 KiB .TRD disk, or an .SCL archive of the same files: CODE
        // at 0x6000 (48 sectors) and at 0xC000 (32), with 4 KiB of patch
        // across the two in 32-byte records
        struct file { const char* name; unsigned start, sectors; std::string data; };
        file files[2] = {{"game", 0x6000, 48, random_bytes(48 * 256)}, {"more", 0xC000, 32, random_bytes(32 * 256)}};
        std::string patched[2] = {files[0].data, files[1].data};
        hex = patch_range(patched[0], 0x6000, 0x8800, 2048, 32) + patch_range(patched[1], 0xC000, 0xC000, 2048, 32) +
              ":00000001FF\n";
        auto entry = [](const file& f) {
            std::string e = (std::string(f.name) + "        ").substr(0, 8) + "C";
            for (unsigned word : {f.start, f.sectors * 256})
                e += std::string{static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
            return e + static_cast<char>(f.sectors);
        };
        auto sum_of = [](const std::string& bytes) {
            uint32_t sum = 0;
            for (char c : bytes)
                sum += static_cast<uint8_t>(c);
            std::string out;
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>(sum >> (8 * i) & 0xFF);
            return out;
        };
        if (name == "w15-trd") {
            image = std::string(16 * 256, '\0') + files[0].data + files[1].data;
            image[0x8E7] = 0x10;
            unsigned sector = 16;
            for (size_t i = 0; i < 2; ++i, sector += files[i - 1].sectors)
                image.replace(i * 16, 16, entry(files[i]) + static_cast<char>(sector % 16) + static_cast<char>(sector / 16));
            image += random_bytes(640 * 1024 - image.size());
            expected = image;
            expected.replace(16 * 256, patched[0].size(), patched[0]);
            expected.replace(16 * 256 + patched[0].size(), patched[1].size(), patched[1]);
            args = "-trd";
        } else {
            std::string head = std::string("SINCLAIR") + '\2' + entry(files[0]) + entry(files[1]);
            image = head + files[0].data + files[1].data;
            image += sum_of(image);
            expected = head + patched[0] + patched[1];
            expected += sum_of(expected);
            args = "-scl";
        }
    } else if (name == "w16") {
        // a 180 KiB +3 disk holding GAME.BIN, 40 KiB of code behind its
        // +3DOS header in every other block, with 4 KiB of patch
        const size_t track_size = 256 + 9 * 512;
        image = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
        image.resize(256, '\0');
        image[0x30] = 40;
        image[0x31] = 1;
        image[0x32] = static_cast<char>(track_size & 0xFF);
        image[0x33] = static_cast<char>(track_size >> 8);
        for (unsigned t = 0; t < 40; ++t) {
            std::string info = "Track-Info\r\n";
            info.resize(256, '\0');
            info[0x10] = static_cast<char>(t);
            info[0x14] = 2;
            info[0x15] = 9;
            for (unsigned i = 0; i < 9; ++i) {
                info[0x18 + i * 8] = static_cast<char>(t);
                info[0x18 + i * 8 + 2] = static_cast<char>(1 + i);
                info[0x18 + i * 8 + 3] = 2;
            }
            image += info + (t == 0 ? std::string(9 * 512, '\xE5') : random_bytes(9 * 512));
        }
        // logical sector s (after the reserved track) lies at
        auto sector_at = [&](size_t sector) { return 256 + (1 + sector / 9) * track_size + 256 + sector % 9 * 512; };
        auto byte_at = [&](unsigned block, size_t offset) { return sector_at(block * 2 + offset / 512) + offset % 512; };
        std::vector<unsigned> blocks;
        for (unsigned b = 0; b < 41; ++b)
            blocks.push_back(4 + 2 * b);
        std::string directory;
        for (unsigned extent = 0; extent < 3; ++extent) {
            std::string entry(32, '\0');
            entry.replace(1, 11, "GAME    BIN");
            entry[12] = static_cast<char>(extent);
            entry[15] = static_cast<char>(extent < 2 ? 128 : 72);
            for (unsigned i = 0; i < 16 && extent * 16 + i < blocks.size(); ++i)
                entry[16 + i] = static_cast<char>(blocks[extent * 16 + i]);
            directory += entry;
        }
        directory.resize(4 * 512, '\xE5');
        for (size_t i = 0; i < directory.size(); ++i)
            image[sector_at(i / 512) + i % 512] = directory[i];
        std::string header(128, '\0');
        header.replace(0, 8, "PLUS3DOS");
        header[8] = 0x1A;
        header[15] = 3;
        header[16] = 0x00, header[17] = static_cast<char>(0xA0);  // 40960
        header[18] = 0x00, header[19] = 0x60;                     // at 0x6000
        unsigned sum = 0;
        for (int i = 0; i < 127; ++i)
            sum += static_cast<uint8_t>(header[i]);
        header[127] = static_cast<char>(sum);
        for (size_t i = 0; i < 128; ++i)
            image[byte_at(blocks[0], i)] = header[i];
        std::string code(40960, '\0');
        for (size_t i = 0; i < code.size(); ++i)
            code[i] = image[byte_at(blocks[(128 + i) / 1024], (128 + i) % 1024)];
        std::string patched = code;
        hex = patch_range(patched, 0x6000, 0x8000, 4096, 32) + ":00000001FF\n";
        expected = image;
        for (size_t i = 0; i < code.size(); ++i)
            expected[byte_at(blocks[(128 + i) / 1024], (128 + i) % 1024)] = patched[i];
        args = "-dsk";
    } else if (name == "w17") {
        // a .TZX tape of 1000 blocks, about 2 MiB: 500 headers, each with
        // 4 KiB of data; no patch (-list reads no hex text)
        image = "ZXTape!\x1A\x01\x14";
        for (unsigned i = 0; i < 500; ++i)
            image += tzx_standard(tape_header(3, "part" + std::to_string(i), 4096, 0x8000)) +
                     tzx_standard(tape_block(0xFF, random_bytes(4096)));
        expected = image;
        hex = ":00000001FF\n";
        args = "-tzx";
    } else if (name == "w5") {
        // a tiny image and one record at the top: 65 KB of zero fill
        image = random_bytes(100);
        expected = image;
        hex = patch_range(expected, 0, 0xFFF0, 16, 16) + ":00000001FF\n";
        args = "-b0";
    } else {
        std::fprintf(stderr, "make_workloads: no workload %s\n", name.c_str());
        return 1;
    }
    std::ofstream in(folder / "in.bin", std::ios::binary), out(folder / "expected.bin", std::ios::binary);
    in << image;
    out << expected;
    for (uint64_t i = 0; i < repeats; ++i) {
        in << filler;
        out << filler;
    }
    write_file(folder / "patch.hex", hex);
    write_file(folder / "args", args + "\n");
    return 0;
}
