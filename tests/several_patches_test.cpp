// Several hex files at once, in-process: each checked on its own, their
// bytes merged in address order and run as one patch, a byte two files
// write with different values refused before any is written, and every
// message about a record naming its file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex/merged_patch.h"
#include "io/crc32.h"
#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/tape_builder.h"
#include "support/trdos_builder.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

using hex_texts = std::vector<std::pair<const char*, std::string>>;

patch_result patches_in_process(const mendle::run_settings& settings, const std::string& image, const hex_texts& hex)
{
    std::vector<mendle::hex_file> files;
    for (const auto& [name, text] : hex)
        files.push_back({name, text});
    return same_at_every_read_size([&](size_t chunk) {
        return collect([&](mendle::output_stream& output) {
            mendle::input_stream input;
            attach(input, image, chunk);
            return mendle::run_merged_patch(settings, input, files, output);
        });
    });
}

struct several_case {
    const char* name;
    hex_texts hex;
    int status;
    std::string output;  // the image, or the listing with -check
    std::string messages;
};

void expect_cases(const mendle::run_settings& settings, const std::string& image,
                  const std::vector<several_case>& cases)
{
    for (const several_case& c : cases) {
        patch_result result = patches_in_process(settings, image, c.hex);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.messages, c.messages) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
}

std::string with(std::string image, size_t at, const std::string& bytes)
{
    return image.replace(at, bytes.size(), bytes);
}

}  // namespace

TEST(SeveralPatches, ARawImage)
{
    const std::string image = "0123456789abcdef";
    mendle::run_settings settings;
    const std::string a = hex_record(0x8002, {'x', 'y'}) + end_record();
    expect_cases(settings, image, {
        {"disjoint", {{"a.hex", a}, {"b.hex", hex_record(0x8008, {'Q'}) + end_record()}}, 0,
         with(with(image, 2, "xy"), 8, "Q"), ""},
        {"interleaved, each ascending on its own",
         {{"a.hex", hex_record(0x8001, {'A'}) + hex_record(0x8005, {'C'}) + end_record()},
          {"b.hex", hex_record(0x8003, {'B'}) + hex_record(0x8007, {'D'}) + end_record()}},
         0, "0A2B4C6D89abcdef", ""},
        {"three, overlapping with the same values", {{"a.hex", a}, {"b.hex", hex_record(0x8003, {'y', 'z'}) + end_record()},
          {"c.hex", hex_record(0x8001, {'w', 'x'}) + end_record()}},
         0, with(image, 1, "wxyz"), ""},
        {"a conflict: nothing written", {{"a.hex", a}, {"b.hex", hex_record(0x8003, {'Y'}) + end_record()}}, 1, "",
         "Patches a.hex and b.hex both write 8003, with 79 and 59\n"},
        {"the first conflict in address order",
         {{"a.hex", a + ""}, {"b.hex", hex_record(0x8000, {'-'}) + hex_record(0x8003, {'Y'}) + end_record()},
          {"c.hex", hex_record(0x8002, {'X'}) + end_record()}},
         1, "", "Patches a.hex and c.hex both write 8002, with 78 and 58\n"},
        {"a bad record in the second file: its name and line",
         {{"a.hex", a}, {"b.hex", hex_record(0x8008, {'Q'}) + ":01800900FF00\n" + end_record()}}, 2, "",
         "b.hex: Line 2: Checksum error"},
        {"the second file out of its own order",
         {{"a.hex", a}, {"b.hex", hex_record(0x8008, {'Q'}) + hex_record(0x8006, {'R'}) + end_record()}}, 1, "",
         "b.hex: Line 2: Records out of sequence at 8006 > 8009\n"},
        {"its text ends early", {{"a.hex", a}, {"b.hex", hex_record(0x8008, {'Q'})}}, 1, "",
         "b.hex: Premature EOF; colon missing\n"},
        {"a record of the merged patch the run refuses: its own file and line",
         {{"a.hex", a}, {"b.hex", hex_record(0x8008, {'Q'}) + hex_record(0x7000, {'R'}, 4) + end_record()}}, 1, "",
         "b.hex: Line 2: Funny record type 4\n"},
    });
    settings.base_address = 0x8004;
    expect_cases(settings, image, {
        {"below the base, as with one file", {{"a.hex", a}, {"b.hex", hex_record(0x8008, {'Q'}) + end_record()}}, 1,
         "", "a.hex: Line 1: Records out of sequence at 8002 > 8004\n"},
    });
    settings.base_address = 0x8000;
    settings.check = true;
    expect_cases(settings, image, {
        {"-check lists the merged patch", {{"a.hex", a}, {"b.hex", hex_record(0x8001, {'1'}) + end_record()}}, 4,
         "8002 32 78\n8003 33 79\n", ""},
    });
    expect_cases(settings, with(image, 2, "xy"), {
        {"-check of both applied", {{"a.hex", a}, {"b.hex", hex_record(0x8003, {'y'}) + end_record()}}, 0, "", ""},
    });
    // a file's "Made for" line holds for the merged patch
    const std::string another_release = "Made for the image, 16 bytes, CRC-32 00000000, patched 00000000\n";
    expect_cases(settings, image, {
        {"one file made for another release", {{"a.hex", a}, {"b.hex", another_release + hex_record(0x8008, {'Q'}) + end_record()}},
         1, "", "the image is not what this patch was made for (CRC-32 " + [&] {
             char text[9];
             std::snprintf(text, sizeof text, "%08X", mendle::crc32_update(0, reinterpret_cast<const unsigned char*>(image.data()), image.size()));
             return std::string(text);
         }() + ", made for 00000000)\n"},
    });
    // the messages name no file once the run is over
    EXPECT_EQ(patch_in_process({}, image, hex_record(0x8002, {0}) + ":0180") .messages, "Funny hex letter \xFF\n");
}

TEST(SeveralPatches, ATapeWithFind)
{
    std::string tape = tape_header(3, "one", 4, 0x6000) + tape_block(0xFF, {1, 2, 3, 4}) +
                       tape_header(3, "two", 4, 0x9000) + tape_block(0xFF, {5, 6, 7, 8});
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::tap;
    settings.find_code_block = true;
    std::string expected = tape_header(3, "one", 4, 0x6000) + tape_block(0xFF, {1, 0x22, 3, 4}) +
                           tape_header(3, "two", 4, 0x9000) + tape_block(0xFF, {0x55, 6, 7, 0x88});
    const std::string listing = "Bytes:   one       \nBytes:   two       \n";
    expect_cases(settings, tape, {
        // a file's records may go down across blocks, as mendle-diff writes them in tape order
        {"one file for each block, one going down",
         {{"a.hex", hex_record(0x9003, {0x88}) + hex_record(0x6001, {0x22}) + end_record()},
          {"b.hex", hex_record(0x9000, {0x55}) + end_record()}},
         0, expected, listing},
        {"a conflict in the second block",
         {{"a.hex", hex_record(0x9003, {0x88}) + end_record()}, {"b.hex", hex_record(0x9002, {7, 0x99}) + end_record()}},
         1, "", "Patches a.hex and b.hex both write 9003, with 88 and 99\n"},
        {"no block for a record: its file and line",
         {{"a.hex", hex_record(0x6001, {0x22}) + end_record()},
          {"b.hex", hex_record(0x9000, {0x55}) + hex_record(0xA000, {1}) + end_record()}},
         1,
         tape_header(3, "one", 4, 0x6000) + tape_block(0xFF, {1, 0x22, 3, 4}) + tape_header(3, "two", 4, 0x9000) +
             tape_block(0xFF, {0x55, 6, 7, 8}),
         listing + "b.hex: Line 2: No code block loads at a000 on .TAP file\n"},
        {"one file's records overlapping", {{"a.hex", hex_record(0x6000, {1, 2}) + hex_record(0x6001, {2}) + end_record()},
          {"b.hex", end_record()}},
         1, "", "a.hex: Line 2: Records out of sequence at 6001 > 6002\n"},
    });
}

TEST(SeveralPatches, ASnapshotThroughTheBankSpace)
{
    std::vector<z80_page_part> pages;
    for (unsigned bank = 0; bank < 8; ++bank)
        pages.push_back({bank + 3, page_bytes(40 + bank), true});
    const unsigned paged = 1;
    const std::string image = z80_versioned(54, 4, pages, paged);
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::z80;
    settings.check = true;
    const std::string bank_1 = ":020000040010EA\n";  // banks 0-3 from 0x100000
    const std::string at_c000 = hex_record(0xC010, {0xAA}) + end_record();
    const unsigned old = static_cast<unsigned char>(page_bytes(41)[0x10]);
    auto line = [](const char* text, unsigned value) {
        char formatted[32];
        std::snprintf(formatted, sizeof formatted, text, value);
        return std::string(formatted);
    };
    expect_cases(settings, image, {
        {"one byte through a window and through its bank, the same value",
         {{"a.hex", at_c000}, {"b.hex", bank_1 + hex_record(0x4010, {0xAA}) + end_record()}}, 4,
         line("C010 %02X AA\n", old), ""},
        {"different values: the byte's bank address",
         {{"a.hex", at_c000}, {"b.hex", bank_1 + hex_record(0x4010, {0xBB}) + end_record()}}, 1, "",
         "Patches a.hex and b.hex both write 104010, with aa and bb\n"},
        {"the later file on the command line named second",
         {{"a.hex", bank_1 + hex_record(0x4010, {0xBB}) + end_record()}, {"b.hex", at_c000}}, 1, "",
         "Patches a.hex and b.hex both write 104010, with bb and aa\n"},
        {"past the end of the bank space, found on its own",
         {{"a.hex", at_c000}, {"b.hex", ":020000040011E9\n" + hex_record(0xFFFF, {1, 2}) + end_record()}}, 1, "",
         "b.hex: Line 2: Record past the end of memory at 11ffff\n"},
        {"past FFFF, found by the run: its own file and line",
         {{"a.hex", at_c000}, {"b.hex", hex_record(0xFFFF, {1, 2}) + end_record()}}, 1, "",
         "b.hex: Line 1: Record past the end of memory at ffff\n"},
    });
}

TEST(SeveralPatches, ATrdosDisk)
{
    const std::string image = trd_image({{"one", 'C', 0x8000, 4, sectors_of(1, 0)}, {"two", 'C', 0x9000, 4, sectors_of(1, 0x10)}});
    std::string expected = image;
    expected[16 * 256 + 1] = '\x77';
    expected[17 * 256 + 2] = '\x66';
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::trd;
    expect_cases(settings, image, {
        {"a file for each file on the disk",
         {{"a.hex", hex_record(0x9002, {0x66}) + end_record()}, {"b.hex", hex_record(0x8001, {0x77}) + end_record()}}, 0,
         expected, "File:    one.C 32768,4\nFile:    two.C 36864,4\n"},
        {"a conflict", {{"a.hex", hex_record(0x9002, {0x66}) + end_record()}, {"b.hex", hex_record(0x9002, {0x67}) + end_record()}},
         1, "", "Patches a.hex and b.hex both write 9002, with 66 and 67\n"},
    });
}
