// Writes the seed corpora of both fuzz targets into the two folders named
// on the command line: valid records of every length, CRLF text, bad
// text, and tapes with every header type.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/dsk_builder.h"
#include "support/hex_builder.h"
#include "support/tape_builder.h"
#include "support/trdos_builder.h"
#include "support/szx_builder.h"
#include "support/tzx_builder.h"
#include "support/z80_builder.h"

using namespace test;
namespace fs = std::filesystem;

// The folder must already exist, because an ofstream creates files but not directories; main makes
// each folder before writing to it. Binary mode keeps the CR, LF and 0x1A bytes of the seeds as
// they are, and a file of the same name is replaced.
static void write_seed(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// The hex target's input: base address, flags, image length, image, text.
static std::string hex_seed(unsigned base, bool tape, const std::string& image, const std::string& hex)
{
    // The order matches what the hex target reads: base low byte first, then the tape bit, then
    // the image length. Base 0x8000 with a 64-byte image gives 00 80 00 40. The length has one
    // byte, so an image must stay within 255 bytes or the target would split image and text at the
    // wrong place.
    std::string seed{static_cast<char>(base & 0xFF), static_cast<char>(base >> 8),
                     static_cast<char>(tape ? 1 : 0), static_cast<char>(image.size())};
    return seed + image + hex;
}

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr,
                     "usage: make_seed_corpus hex-folder tape-folder tzx-folder z80-folder [szx-folder [disk-folder]]\n");
        return 1;
    }
    fs::path hex_folder = argv[1], tape_folder = argv[2], tzx_folder = argv[3], z80_folder = argv[4];
    fs::create_directories(z80_folder);
    fs::create_directories(hex_folder);
    fs::create_directories(tape_folder);
    fs::create_directories(tzx_folder);

    const std::string image(64, 'i');
    for (unsigned length = 0; length <= 255; ++length)
        write_seed(hex_folder, "length-" + std::to_string(length),
                   hex_seed(0x8000, false, image, hex_record(0x8010, counting(length)) + end_record()));
    std::string crlf;
    for (char c : hex_record(0x8000, {1, 2}) + hex_record(0x8004, {3}) + end_record())
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_seed(hex_folder, "crlf", hex_seed(0x8000, false, image, crlf));
    write_seed(hex_folder, "wrap", hex_seed(0xFFF0, false, image, hex_record(0xFFF8, counting(32)) + end_record()));
    write_seed(hex_folder, "below-base", hex_seed(0x0100, false, image, hex_record(0, {1}) + end_record()));
    write_seed(hex_folder, "bad-checksum", hex_seed(0, false, image, ":0100000000FE\n" + end_record()));
    write_seed(hex_folder, "lower-case", hex_seed(0x8000, false, image, ":018000003e41\n"));
    write_seed(hex_folder, "type-4", hex_seed(0, false, image, ":020000040000FA\n"));
    write_seed(hex_folder, "eof-mark", hex_seed(0, false, image, hex_record(2, {9}) + "\x1A" + end_record()));
    const std::string small_tape = tape_header(0, "loader") + tape_header(3, "code", 4) +
                                   tape_block(0xFF, {1, 2, 3, 4}) + tape_block(0xFF, {5});
    write_seed(hex_folder, "tape", hex_seed(0x8000, true, small_tape, hex_record(0x8002, {7, 8, 9}) + end_record()));

    for (unsigned type : {0u, 1u, 2u, 3u, 4u, 5u, 0x80u, 0xFFu}) {
        std::string tape = tape_header(static_cast<uint8_t>(type), "t" + std::to_string(type)) +
                           tape_header(3, "code", 20) + tape_block(0xFF, counting(20)) +
                           tape_block(0xFF, counting(7));
        write_seed(tape_folder, "type-" + std::to_string(type), std::string(1, static_cast<char>(type % 7)) + tape);
    }
    for (unsigned length : {0u, 1u, 2u, 3u, 19u}) {
        std::string tape = tape_header(3, "code") + tape_word(length) + std::string(length, '\x42') +
                           tape_block(0xFF, counting(30));
        write_seed(tape_folder, "block-" + std::to_string(length), std::string(1, '\3') + tape);
    }
    write_seed(tape_folder, "damaged", std::string(1, '\1') + tape_header(0, "x").substr(0, 20) + "Z" +
                                           tape_header(3, "code") + tape_block(0xFF, counting(40)));

    // the tzx target adds the signature itself; its first byte picks the patch
    const std::string content = tap_content(tape_block(0xFF, counting(20)));
    const std::vector<std::pair<std::string, std::string>> code_blocks = {
        {"standard", tzx_standard(content)}, {"turbo", tzx_turbo(content)}, {"pure", tzx_pure_data(content)},
        {"turbo-6", tzx_turbo(content, 6)}, {"short", tzx_standard("\xFF")},
        {"pulses", tzx_block(0x12, "abcd") + tzx_block(0x13, "\x01\x10\x20") + tzx_standard(content)},
    };
    for (const auto& [name, block] : code_blocks)
        for (unsigned patch : {1u, 3u, 0x81u, 0x87u})
            write_seed(tzx_folder, name + "-" + std::to_string(patch),
                       std::string(1, static_cast<char>(patch)) + tzx_header(0, "loader") +
                           tzx_header(3, "screen", 6912, 0x4000) + tzx_data(counting(30)) +
                           tzx_header(3, "code", 20, 0x8000) + block + tzx_data(counting(9)));
    // two blocks that load one address: -find warns of the later
    for (unsigned patch : {0x81u, 0x84u})
        write_seed(tzx_folder, "overlap-" + std::to_string(patch),
                   std::string(1, static_cast<char>(patch)) + tzx_header(3, "code", 20, 0x8000) +
                       tzx_data(counting(20)) + tzx_header(3, "again", 20, 0x8000) + tzx_data(counting(20)));
    std::string others;
    for (unsigned id : {0x20u, 0x21u, 0x22u, 0x24u, 0x26u, 0x28u, 0x2Au, 0x30u, 0x31u, 0x32u, 0x33u, 0x35u,
                        0x40u, 0x5Au, 0x4Bu, 0x16u})
        others += tzx_block(id, std::string(24, '\x01'));
    write_seed(tzx_folder, "others", std::string(1, '\1') + others);

    // the z80 target: an even first byte compresses, an odd one patches
    std::string runs = std::string(300, 'a') + std::string(3, '\xED') + "xy" + std::string(7, '\0');
    write_seed(z80_folder, "runs", std::string(1, '\0') + runs);
    std::string half(16384, '\0');
    for (size_t i = 0; i < 8192; ++i)
        half[i] = static_cast<char>(i * 7);
    const std::string ram = half + page_bytes(2) + half;
    const std::vector<std::pair<std::string, std::string>> snapshots = {
        {"v1-raw", z80_version_1(ram, false)},
        {"v1-packed", z80_version_1(ram, true)},
        {"v2-48k", z80_versioned(23, 0, {{4, half}, {5, page_bytes(5)}, {8, half, true}})},
        {"v3-16k", z80_versioned(54, 0, {{8, half}}, 0, 0x80)},
        {"v3-128k", z80_versioned(54, 4, {{3, half}, {5, half}, {8, half}, {10, page_bytes(10)}}, 7)},
        {"v3-bank5-twice", z80_versioned(55, 7, {{5, half}, {8, page_bytes(8)}}, 5)},
    };
    for (const auto& [name, snapshot] : snapshots)
        for (unsigned patch = 0; patch < 5; ++patch)
            write_seed(z80_folder, name + "-" + std::to_string(patch),
                       std::string(1, static_cast<char>(patch * 2 + 1)) + snapshot);

    // .SZX: the machine byte and the patch's choice, then the chunks after
    // the header the target writes; pages compressed, so that the fuzzer
    // starts from streams that inflate
    if (argc >= 6) {
        fs::path szx_folder = argv[5];
        fs::create_directories(szx_folder);
        std::string pages48 = szx_ramp(5, half, true) + szx_ramp(2, page_bytes(2), false) + szx_ramp(0, half, true);
        std::string pages128 = szx_spcr(3);
        for (unsigned page = 0; page < 8; ++page)
            pages128 += szx_ramp(page, page % 2 ? half : page_bytes(page), page % 2 == 1);
        const std::vector<std::pair<std::string, std::string>> files = {
            {"48k", std::string{1, 1} + szx_chunk("CRTR", "seed") + pages48},
            {"16k", std::string{0, 1} + szx_ramp(5, half, true)},
            {"128k", std::string{2, 1} + pages128},
            {"128k-end-only", std::string{2, 0} + pages128},
        };
        for (const auto& [name, seed] : files)
            write_seed(szx_folder, name, seed);
    }
    // the disk target: kind and -file: choice, patch choice, base, image
    if (argc == 7) {
        fs::path disk_folder = argv[6];
        fs::create_directories(disk_folder);
        const std::vector<trdos_part> parts = {{"boot", 'B', 10, 10, sectors_of(1, 0xB0)},
                                               {"game", 'C', 0x6000, 700, sectors_of(3, 0x10)},
                                               {"wraps", 'C', 0xF000, 8192, sectors_of(32, 0)},
                                               {"gone", 'C', 0x9000, 256, sectors_of(1, 0x20), true},
                                               {"level", 'C', 0x8000, 300, sectors_of(2, 0x70)}};
        const std::string trd = trd_image(parts), scl = scl_image(parts);
        // a CPC data disk: GAME.COM in blocks 2 and 3, an AMSDOS binary in block 4
        dsk_layout cpc;
        cpc.tracks = 2;
        cpc.order = {7, 3, 8, 4, 0, 5, 1, 6, 2};
        const std::string cpc_data = dsk_image_of(cpc, [](unsigned track, unsigned sector) {
            unsigned logical = track * 9 + sector;
            if (logical == 0)
                return directory_entry("GAME    COM", 0, 16, {2, 3}) + directory_entry("AMS     BIN", 0, 4, {4});
            if (logical == 8)
                return amsdos_header(0x9000, 300);
            return logical < 4 ? std::string(512, '\xE5') : std::string(512, static_cast<char>(logical));
        });
        cpc.extended = true;
        cpc.first_id = 0x41;  // a system disk: two reserved tracks, the rest on a third
        cpc.tracks = 3;
        const std::string cpc_system = dsk_image_of(cpc, [](unsigned track, unsigned sector) {
            if (track == 2 && sector == 0)
                return directory_entry("GAME    COM", 0, 8, {2});
            return std::string(512, static_cast<char>(track * 9 + sector));
        });
        std::string plus3 = plus3_disk(6), plus3_recorded = plus3;
        plus3_recorded.replace(512, 10, std::string("\x00\x00\x28\x09\x02\x01\x03\x02\x2A\x52", 10));
        const std::vector<std::pair<std::string, std::string>> images = {
            {"trd", std::string{0} + trd},   {"scl", std::string{1} + scl},
            {"cpc-data", std::string{2} + cpc_data}, {"cpc-system", std::string{2} + cpc_system},
            {"plus3", std::string{2} + plus3}, {"plus3-record", std::string{2} + plus3_recorded},
        };
        for (const auto& [name, image] : images)
            for (unsigned patch : {0u, 1u, 2u, 3u, 4u, 5u})
                write_seed(disk_folder, name + "-" + std::to_string(patch),
                           image.substr(0, 1) + static_cast<char>(patch) + '\x10' + image.substr(1));
        write_seed(disk_folder, "trd-file", std::string{3, 5, 0} + trd);      // -file:game, the wrapping patch
        write_seed(disk_folder, "dsk-file", std::string{14, 1, 0x10} + plus3);  // -file:DATA.DAT from 0x1000
    }
    return 0;
}
