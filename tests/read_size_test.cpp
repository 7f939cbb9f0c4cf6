// Small images of every kind patched and compared with reads of every
// size from one byte up: the answer must never depend on where reads end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "snapshot/z80_compression.h"
#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/tzx_builder.h"

using namespace test;

namespace {

// Runs a table of small images through patching and diffing, first against written-down results
// and then with the input handed over in chunks of one byte up to the whole. A sweep_case holds an
// image, a modified form of it, a patch, and what both directions should give. The two directions
// are independent: image and hex make patched, while image and modified make made. Only the run
// with chunk 0 is checked against the table; the other sizes are compared with that run.
struct sweep_case {
    const char* name;
    mendle::image_kind kind;
    bool find;
    std::string image, modified, hex;
    patch_result patched;  // what mendle gives, at every read size
    std::string made;      // the patch mendle-diff makes
};

// A version 1 .Z80 file over 48 KiB of mostly zeros, compressed small.
std::string small_z80(unsigned char poke)
{
    std::string ram(49152, '\0');
    // RAM begins at address 0x4000, so address 0x8000 is offset 0x4000 in the string.
    ram[0x8000 - 0x4000] = static_cast<char>(poke);
    std::string file(30, '\0');
    // The PC in bytes 6 and 7 must not be 0, which would mark a later version of the format; here
    // it is 0x8000. Bit 5 of byte 12, 0x20, says the RAM is compressed.
    file[7] = static_cast<char>(0x80);
    file[8] = file[9] = static_cast<char>(0xFF);
    file[12] = 0x20;
    mendle::z80_encode(reinterpret_cast<const unsigned char*>(ram.data()), ram.size(), file);
    return file + std::string("\0\xED\xED\0", 4);
}

}  // namespace

TEST(ReadSizes, EverySizeGivesTheSameAnswer)
{
    const std::string tap_head = tape_header(0, "loader", 2) + tape_block(0xFF, {1, 2}) + tape_header(3, "code", 8, 0x6000);
    const std::string tap = tap_head + tape_block(0xFF, counting(8)) + tape_block(0xFF, {5});
    // Offsets 1 and 7 differ from the original, and the five equal bytes between them are expected
    // inside one record at 0x6001, not as a gap between two.
    const std::string tap_new = tap_head + tape_block(0xFF, {0, 9, 2, 3, 4, 5, 6, 9}) + tape_block(0xFF, {5});
    const std::string tap_patched = tap_head + tape_block(0xFF, {0, 0xAA, 0x55, 3, 4, 5, 6, 7}) + tape_block(0xFF, {5});
    const std::string tzx_head = tzx_header(3, "code", 8, 0x6000) + tzx_block(0x20, std::string(2, '\0'));
    const std::string tzx = tzx_file(tzx_head + tzx_data(counting(8)));
    const std::string tzx_new = tzx_file(tzx_head + tzx_data({0, 1, 2, 0x77, 4, 5, 6, 7}));
    const std::string tzx_patched = tzx_file(tzx_head + tzx_data({0, 0xAA, 0x55, 3, 4, 5, 6, 7}));
    const std::string patch = hex_record(0x6001, {0xAA, 0x55}) + end_record();
    // The bytes 02 60 01 00 AA 55 add up to 0x162, so the right checksum is 0x9E and 0x20 is
    // wrong. The record's two data bytes are still expected in the output, but nothing after them.
    const std::string bad_sum = ":02600100AA5520\n:00000001FF\n";
    const std::string listed = "Program: loader    \nBytes:   code      \n";
    const std::string end = end_record();
    const std::vector<sweep_case> cases = {
        {"plain", mendle::image_kind::plain, false, "abcdefgh", "abXdefghYZ", patch, {0, "a\xAA\x55" "defgh", ""},
         hex_record(0x6002, {'X', 'd', 'e', 'f', 'g', 'h', 'Y', 'Z'}) + end},
        {"a bad checksum", mendle::image_kind::plain, false, "abcdefgh", "abcdefgh", bad_sum,
         {2, "a\xAA\x55", "Line 1: Checksum error"}, end},
        {"-tap", mendle::image_kind::tap, false, tap, tap_new, patch, {0, tap_patched, listed},
         hex_record(0x6001, {9, 2, 3, 4, 5, 6, 9}) + end},
        {"-tap -find", mendle::image_kind::tap, true, tap, tap_new, patch, {0, tap_patched, listed},
         hex_record(0x6001, {9, 2, 3, 4, 5, 6, 9}) + end},
        {"-tap cut short", mendle::image_kind::tap, false, tap.substr(0, 30), tap.substr(0, 30), patch,
         {3, tap.substr(0, 29), "Program: loader    \nPremature EOF on .TAP file\n"}, ""},  // a header begun
        {"-tzx", mendle::image_kind::tzx, false, tzx, tzx_new, patch, {0, tzx_patched, "Bytes:   code      \n"},
         hex_record(0x6003, {0x77}) + end},
        {"-tzx -find", mendle::image_kind::tzx, true, tzx, tzx_new, patch, {0, tzx_patched, "Bytes:   code      \n"},
         hex_record(0x6003, {0x77}) + end},
        {"-z80", mendle::image_kind::z80, false, small_z80(0), small_z80(0x3C), hex_record(0x8000, {0x3C}) + end,
         {0, small_z80(0x3C), ""}, hex_record(0x8000, {0x3C}) + end},
    };
    for (const sweep_case& c : cases) {
        SCOPED_TRACE(c.name);
        mendle::run_settings settings;
        settings.kind = c.kind;
        settings.find_code_block = c.find;
        // Places the plain image at 0x6000, so the record for 0x6001 lands on its second byte.
        settings.base_address = 0x6000;
        const patch_result patched = patch_in_chunks(settings, c.image, c.hex, 0);
        EXPECT_EQ(patched.status, c.patched.status);
        EXPECT_TRUE(patched.output == c.patched.output);
        EXPECT_EQ(patched.messages, c.patched.messages);
        const patch_result made = diff_in_chunks(settings, c.image, c.modified, 0);
        EXPECT_EQ(made.output, c.made);
        // A chunk as long as the longest input already takes each input whole, so larger ones
        // would add nothing.
        size_t largest = std::max({c.image.size(), c.modified.size(), c.hex.size()});
        for (size_t chunk = 1; chunk <= largest; ++chunk) {
            expect_same_result(patched, patch_in_chunks(settings, c.image, c.hex, chunk), chunk);
            expect_same_result(made, diff_in_chunks(settings, c.image, c.modified, chunk), chunk);
        }
    }
}
