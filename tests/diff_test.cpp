// mendle-diff in-process: where a patch reaches on a tape with -find, and
// which fault wins, with reads of several sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/tape_builder.h"
#include "support/szx_builder.h"
#include "support/tzx_builder.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

mendle::image_settings tape_settings(mendle::image_kind kind, bool find)
{
    mendle::image_settings settings;
    settings.kind = kind;
    settings.find_code_block = find;
    return settings;
}

struct diff_case {
    const char* name;
    mendle::image_settings settings;
    std::string original, modified;
    int status;
    std::string hex;  // or the message
    bool round_trip = true;  // mendle, given the patch, makes the modified image
};

void check_cases(const std::vector<diff_case>& cases)
{
    for (const diff_case& c : cases) {
        patch_result made = diff_in_process(c.settings, c.original, c.modified);
        EXPECT_EQ(made.status, c.status) << c.name;
        EXPECT_EQ(c.status == 0 ? made.output : made.messages, c.hex) << c.name;
        if (made.status != 0 || !c.round_trip)
            continue;
        mendle::run_settings run;
        static_cast<mendle::image_settings&>(run) = c.settings;
        patch_result applied = patch_in_process(run, c.original, made.output);
        EXPECT_EQ(applied.status, 0) << c.name;
        EXPECT_EQ(applied.output, c.modified) << c.name;
    }
}

bytes flipped_code(bytes code)
{
    code[3] ^= 0xFF;
    return code;
}

std::string with_byte(std::string text, size_t at, unsigned value)
{
    text[at] = static_cast<char>(value);
    return text;
}

}  // namespace

TEST(Diff, TheFirstFaultInStreamOrderWins)
{
    const mendle::image_settings tap = tape_settings(mendle::image_kind::tap, false);
    const mendle::image_settings tzx = tape_settings(mendle::image_kind::tzx, false);
    const std::string program = tape_header(0, "loader", 3) + tape_block(0xFF, {1, 2, 3});
    const std::string tzx_program = tzx_header(0, "loader", 3) + tzx_data({1, 2, 3});
    check_cases({
        // the tape ends before any Bytes header, after a difference
        {"a .TAP header differs, then the tape ends", tap, program, with_byte(program, 5, 'L'), 1,
         "Images differ where no patch can reach, at offset 5\n"},
        {"a .TZX block differs, then the tape ends", tzx, tzx_file(tzx_program),
         with_byte(tzx_file(tzx_program), 10 + 5 + 21 + 5, 9), 1,
         "Images differ where no patch can reach, at offset 41\n"},
        {"no difference, and the tape ends", tap, program, program, 3, "Premature EOF on .TAP file\n"},
        // mendle no longer extends a tape: growth is out of a patch's reach
        {"a .TAP grown past its end", tap, program + tape_header(3, "c", 2) + tape_block(0xFF, {1, 2}),
         program + tape_header(3, "c", 2) + tape_block(0xFF, {1, 2}) + "x", 1,
         "Images differ where no patch can reach, at offset 55\n"},
        {"a .TAP changed to its end", tap, program + tape_header(3, "c", 2) + tape_block(0xFF, {1, 2}),
         program + tape_header(3, "c", 2) + tape_block(0xFF, {'y', 'z'}), 0,
         hex_record(0x8000, {'y', 'z'}) + end_record()},
        // a code block too short for a checksum: the rest of a .TZX must be equal
        {".TZX code block of one byte, a difference after it", tzx,
         tzx_file(tzx_header(3, "c", 0) + tzx_standard(std::string(1, '\xFF')) + tzx_data({1})),
         tzx_file(tzx_header(3, "c", 0) + tzx_standard(std::string(1, '\xFF')) + tzx_data({2})), 1,
         "Images differ where no patch can reach, at offset 46\n"},
    });
}

TEST(Diff, FindReachesWhatMendleFindReaches)
{
    const mendle::image_settings tap = tape_settings(mendle::image_kind::tap, true);
    const mendle::image_settings tzx = tape_settings(mendle::image_kind::tzx, true);
    const bytes code = counting(32);
    const std::string screen = tape_header(3, "screen", 16, 0x4000) + tape_block(0xFF, counting(16));
    const std::string code_header = tape_header(3, "code", 32, 0x6000);
    const std::string rest = tape_block(0xFF, {9, 9});
    const std::string tape = screen + code_header + tape_block(0xFF, code) + rest;
    // a stale checksum after a Bytes header: mendle writes its own
    const std::string stale_screen = with_byte(tape, screen.size() - 1, 0x55);
    const size_t code_checksum = screen.size() + code_header.size() + 2 + 1 + code.size();
    // a load range past 0xFFFF: the records at their offsets in the block
    const std::string high_header = tape_header(3, "high", 0x100, 0xFFF0);
    bytes high_code = counting(0x100);
    bytes new_high_code = high_code;
    new_high_code[0x20] = 0xAA;
    new_high_code[0x30] = 0xBB;
    const std::string tzx_high_header = tzx_header(3, "high", 0x100, 0xFFF0);
    check_cases({
        {"only a stale checksum after the first Bytes header", tap, stale_screen, tape, 0, ":00000001FF\n"},
        // mendle keeps this one, as without -find: no patch gives the new checksum
        {"only a later checksum after a Bytes header", tap, with_byte(tape, code_checksum, 0), tape, 1,
         "Images differ where no patch can reach, at offset " + std::to_string(code_checksum) + "\n"},
        {"a block's range past 0xFFFF", tap, high_header + tape_block(0xFF, high_code),
         high_header + tape_block(0xFF, new_high_code), 0, ":01001000AA45\n:01002000BB24\n:00000001FF\n"},
        {"a .TZX block's range past 0xFFFF", tzx, tzx_file(tzx_high_header + tzx_data(high_code)),
         tzx_file(tzx_high_header + tzx_data(new_high_code)), 0, ":01001000AA45\n:01002000BB24\n:00000001FF\n"},
        // a block an earlier one shadows: -file: would reach it, and the message says so
        {"a shadowed block", tap, tape + tape_header(3, "level2", 4, 0x6000) + tape_block(0xFF, {1, 2, 3, 4}),
         tape + tape_header(3, "level2", 4, 0x6000) + tape_block(0xFF, {1, 7, 3, 4}), 1,
         "Images differ where no patch can reach, at offset " + std::to_string(tape.size() + 21 + 4) +
             "\nThe difference is in level2: give -file:level2\n"},
        // the chosen block holds the records: its neighbour is not reached
        {"a difference in the block after the chosen one", tap, tape,
         screen + code_header + tape_block(0xFF, flipped_code(code)) + tape_block(0xFF, {9, 8}), 1,
         "Images differ where no patch can reach, at offset " + std::to_string(tape.size() - 2) + "\n"},
    });
}

TEST(Diff, FindTakesTheFlagFromTheWalkAtAReadBoundary)
{
    // The candidate block's flag is the last byte of the first buffer. It
    // is a data block of header size whose data starts like a Bytes
    // header's: it is no header, so the block after it is not reached.
    const size_t filler_size = mendle::stream_buffer_size - 24, blocks = (filler_size + 64999) / 65000;
    std::string filler;
    for (size_t i = 0; i < blocks; ++i)
        filler += tape_block(0xFF, bytes(filler_size / blocks + (i < filler_size % blocks) - 4, 0x11));
    const std::string chosen = tape_header(3, "code", 2, 0x4000);
    bytes looks_like_header(17, 0);
    looks_like_header[0] = 3;
    looks_like_header[11] = 0x10;  // length 16 at 0x6000
    looks_like_header[13] = 0x60;
    const std::string tape = filler + chosen + tape_block(0xFF, looks_like_header) + tape_block(0xFF, counting(16));
    ASSERT_EQ(filler.size() + chosen.size() + 2, mendle::stream_buffer_size - 1);
    std::string modified = tape;
    modified[tape.size() - 10] ^= 1;
    check_cases({{"a data block after a Bytes header", tape_settings(mendle::image_kind::tap, true), tape, modified, 1,
                  "Images differ where no patch can reach, at offset " + std::to_string(tape.size() - 10) + "\n"}});
}

// Snapshots are compared whole: how a page is stored is part of the file.
// -ram compares the RAM alone, and its patch gives the original's file
// with the modified RAM.
TEST(Diff, SnapshotsDifferInHowTheirPagesAreStored)
{
    const std::string p0 = page_bytes(0), p2 = page_bytes(2), p5 = page_bytes(5);
    const std::string edited5 = with_byte(p5, 0x10, 0x99);
    struct row {
        const char* name;
        mendle::image_kind kind;
        std::string original, modified;  // the same RAM but for 0x4010
        std::string expected;            // what the -ram patch gives
    };
    const std::vector<row> rows = {
        {".Z80 compressed against raw", mendle::image_kind::z80,
         z80_versioned(23, 0, {{4, p2}, {5, p0}, {8, p5}}),
         z80_versioned(23, 0, {{4, p2, true}, {5, p0, true}, {8, edited5, true}}),
         ""},
        {".Z80 with another PC", mendle::image_kind::z80, z80_versioned(23, 0, {{4, p2}, {5, p0}, {8, p5}}),
         with_byte(z80_versioned(23, 0, {{4, p2}, {5, p0}, {8, edited5}}), 32, 0x12), ""},
        {".SZX compressed against raw", mendle::image_kind::szx,
         szx_file(1, szx_ramp(5, p5, true) + szx_ramp(2, p2, true) + szx_ramp(0, p0, true)),
         szx_file(1, szx_ramp(5, edited5, false) + szx_ramp(2, p2, false) + szx_ramp(0, p0, false)),
         szx_file(1, szx_ramp(5, edited5, true) + szx_ramp(2, p2, true) + szx_ramp(0, p0, true))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        mendle::image_settings settings;
        settings.kind = r.kind;
        patch_result whole = diff_in_process(settings, r.original, r.modified);
        EXPECT_EQ(whole.status, 1);
        EXPECT_EQ(whole.messages, "Snapshots differ outside the RAM a patch can reach\n");
        patch_result ram = diff_in_process(settings, r.original, r.modified, 16, true);
        ASSERT_EQ(ram.status, 0) << ram.messages;
        EXPECT_EQ(ram.output, hex_record(0x4010, {0x99}) + end_record());
        mendle::run_settings run;
        run.kind = r.kind;
        patch_result applied = patch_in_process(run, r.original, ram.output);
        ASSERT_EQ(applied.status, 0) << applied.messages;
        if (!r.expected.empty()) {
            EXPECT_TRUE(applied.output == r.expected);
        }
    }
}

// A record as long as -l allows, then a byte that needs none: the record
// closes whole and the next starts after the gap.
TEST(Diff, AFullRecordOfTheLongestLength)
{
    std::string image(300, '\0'), modified = image;
    for (size_t at = 0; at < 255; ++at)
        modified[at] = static_cast<char>(at + 1);
    modified[256] = 'x';
    patch_result made = diff_in_process({}, image, modified, 255);
    ASSERT_EQ(made.status, 0) << made.messages;
    bytes full;
    for (size_t at = 0; at < 255; ++at)
        full.push_back(static_cast<unsigned char>(at + 1));
    EXPECT_EQ(made.output, hex_record(0x8000, full) + hex_record(0x8100, {'x'}) + end_record());
}
