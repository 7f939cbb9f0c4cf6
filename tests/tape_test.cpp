// Tape images in-process: the walk to the code block, the header listing
// and the rewritten checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_in_process.h"
#include "support/tape_builder.h"
#include "tape/tape_header.h"

using namespace test;

namespace {

// The kind is the one setting fixed here. A row that tests -b carries its address as its last
// value, so the other rows leave it out.
void check_cases(const std::vector<patch_case>& cases)
{
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::tap;
    for (const patch_case& c : cases)
        expect_patch(settings, c);
}

// The code block's data starts at address 0x8000, so the record for 0x8001 replaces byte 1, and
// 0x02 becomes 0x05.
const bytes code = {0x3E, 0x02, 0x47, 0xC9, 1, 2, 3, 4};
const bytes patched_code = {0x3E, 0x05, 0x47, 0xC9, 1, 2, 3, 4};
const std::string patch = hex_record(0x8001, {0x05}) + end_record();
// A BASIC header and its data block stand ahead of the code, so the walk has to list one and copy
// the other before it meets a Bytes header.
const std::string program = tape_header(0, "loader", 5) + tape_block(0xFF, {1, 2, 3, 4, 5});
const std::string listing = "Program: loader    \nBytes:   code      \n";

}  // namespace

TEST(TapeHeader, ListsKnownTypesInTenColumns)
{
    struct row {
        std::string block;
        std::string line;
    };
    // Drops the two-byte length word and keeps the 19 bytes it counts: flag, type, ten name
    // characters, three parameter words and the checksum.
    auto header = [](const std::string& block) { return block.substr(2, 19); };
    // A NUL in a name blanks itself and the rest of the ten columns, so "cd" never shows. In the
    // last row the type byte is 0, which would list as Program; the flag 0xFF is what rules it
    // out.
    const std::vector<row> rows = {
        {header(tape_header(0, "loader")), "Program: loader    \n"},
        {header(tape_header(1, "numbers")), "Array:   numbers   \n"},
        {header(tape_header(2, "letters")), "Array:   letters   \n"},
        {header(tape_header(3, "screen")), "Bytes:   screen    \n"},
        {header(tape_header(3, std::string("ab\0cd", 5))), "Bytes:   ab        \n"},
        {header(tape_header(3, "tenletters")), "Bytes:   tenletters\n"},
        {header(tape_header(4, "four")), ""},
        {header(tape_header(0xFF, "high")), ""},
        {header(tape_block(0xFF, bytes(17, 0))), ""},  // a data block of header size
    };
    for (const row& r : rows) {
        // The longest listing is 20 characters: nine of label, ten of name and the newline. The
        // text is taken by the returned length, not up to a terminator.
        char line[32];
        size_t length = mendle::header_listing(reinterpret_cast<const unsigned char*>(r.block.data()), line);
        EXPECT_EQ(std::string(line, length), r.line);
    }
}

TEST(Tape, PatchesTheBlockAfterTheFirstBytesHeader)
{
    const std::string bytes_header = tape_header(3, "code", code.size());
    const std::string tape = program + bytes_header + tape_block(0xFF, code);
    const std::string expected = program + bytes_header + tape_block(0xFF, patched_code);
    // A second Bytes header with its own data follows the patched block in one case, and must come
    // out byte for byte and unlisted.
    const std::string second = tape_header(3, "more", 2) + tape_block(0xFF, {9, 9});
    // Types 4 and 0xFE are unknown, and the 0x80 block has a header's size without a header's
    // flag. Only the two arrays may appear in the listing.
    const std::string odd_headers = tape_header(4, "four") + tape_header(0xFE, "high") +
                                    tape_block(0x80, bytes(17, 0x11)) + tape_header(1, "arr") +
                                    tape_header(2, "chars");
    // In the -b row 0x4001 less the base 0x4000 gives offset 1, the same byte that 0x8001 reaches
    // in the other rows, so the expected tape is the same.
    check_cases({
        {"a patch in the code block", tape, patch, 0, expected, listing},
        {"an end record alone leaves the tape as it is", tape, end_record(), 0, tape, listing},
        {"only the first Bytes header counts", tape + second, patch, 0, expected + second, listing},
        {"other types are not listed and do not stop", odd_headers + tape, patch, 0,
         odd_headers + expected, "Array:   arr       \nArray:   chars     \n" + listing},
        {"-b sets the address of the first data byte", tape, hex_record(0x4001, {0x05}) + end_record(),
         0, expected, listing, 0x4000},
        {"the patch may start right at the block", tape,
         hex_record(0x8000, {0x3E, 0x05}) + end_record(), 0, expected, listing},
    });
}

TEST(Tape, ChecksumAtTheEdgesOfTheBlock)
{
    const std::string head = tape_header(3, "code", 2);
    const std::string next = tape_block(0xFF, {7, 7, 7});
    // The checksum takes no address: the byte after the last data byte
    // lands on the next block's length word.
    std::string overrun = tape_block(0xFF, {'A', 'B'}) + next;
    overrun.replace(6, 2, "YZ");
    std::string flag_only_next = next;
    flag_only_next[0] = 'Q';
    // A damaged block ahead leaves no trace in the new checksum.
    std::string damaged = tape_header(0, "loader");
    damaged[15] ^= 0x40;
    auto past_block_at = [](const char* address) {
        return "Warning: Line 1: " + std::string(address) +
               " lies past the code block; -find puts each record in the block that loads it\n";
    };
    const std::string past_block = past_block_at("8000");
    check_cases({
        {"a block shorter than the patch", head + tape_block(0xFF, {1, 2}) + next,
         hex_record(0x8000, {'A', 'B', 'Y', 'Z'}) + end_record(), 0, head + overrun, "Bytes:   code      \n" + past_block},
        {"a block of length 2 has no data", head + tape_block(0x42, {}) + next,
         hex_record(0x8000, {'Q'}) + end_record(), 0, head + tape_block(0x42, {}) + flag_only_next,
         "Bytes:   code      \n" + past_block},
        {"a block of length 0 is not tracked", head + tape_word(0) + "\x05\x06",
         hex_record(0x8000, {'Q'}) + end_record(), 0, head + tape_word(0) + "\x05Q",
         "Bytes:   code      \n" + past_block},
        {"a damaged header ahead", damaged + head + tape_block(0xFF, {1, 2}),
         hex_record(0x8000, {'A'}) + end_record(), 0,
         damaged + head + tape_block(0xFF, {'A', 2}), "Program: loader    \nBytes:   code      \n"},
        {"the input ends inside the block", head + tape_word(10) + "\xFF\x01\x02", patch, 0,
         head + tape_word(10) + "\xFF\x01\x05", "Bytes:   code      \n"},
        {"a record past the input's end does not extend the tape", head + tape_word(5) + "\xFF\x01",
         hex_record(0x8002, {'C'}) + end_record(), 1, head + tape_word(5) + "\xFF\x01",
         "Bytes:   code      \nLine 1: Record past the end of the tape at 8002\n"},
        {"nor does one past the block's checksum", head + tape_block(0xFF, {1, 2}),
         hex_record(0x8001, {'A', 'B'}) + end_record(), 1, head + tape_word(4) + "\xFF\x01" + "A",
         "Bytes:   code      \n" + past_block_at("8001") + "Line 1: Record past the end of the tape at 8001\n"},
        {"the warning comes once a run", head + tape_block(0xFF, {1, 2}) + next,
         hex_record(0x8002, {'Y'}) + hex_record(0x8003, {'Z'}) + end_record(), 0,
         head + tape_block(0xFF, {1, 2}) + "YZ" + next.substr(2), "Bytes:   code      \n" + past_block_at("8002")},
    });
}

TEST(Tape, ShortTapesStopTheWalk)
{
    const std::string head = tape_header(3, "code", 2);
    const std::string data = tape_block(0xFF, {1, 2, 3});
    // The expected output shows how far copying got before the stop. Half a length word is not
    // written. A header cut short leaves just its length word, because its bytes go out only once
    // all are read. Any other block is copied as it comes, so its partial bytes do appear, and its
    // message differs.
    check_cases({
        {"no Bytes header", program + data, patch, 3, program + data,
         "Program: loader    \nPremature EOF on .TAP file\n"},
        {"the input ends inside a length word", data + "\x13", patch, 3, data,
         "Premature EOF on .TAP file\n"},
        {"the input ends inside a header", data + head.substr(0, 12), patch, 3, data + head.substr(0, 2),
         "Premature EOF on .TAP file\n"},
        {"the input ends inside another block", data.substr(0, 4), patch, 3, data.substr(0, 4),
         "Unexpected end-of-file on input\n"},
        {"no flag byte after the length word", head + tape_word(5), patch, 3, head + tape_word(5),
         "Bytes:   code      \nPremature EOF on .TAP file\n"},
        {"an empty tape", "", patch, 3, "", "Premature EOF on .TAP file\n"},
    });
}

TEST(Tape, LongTapeAfterTheBlockPassesUnchanged)
{
    // Each block takes 40004 bytes with its length word, flag and checksum, so five of them make
    // 200020 and end the loop.
    std::string tail;
    for (unsigned i = 0; tail.size() < 200000; ++i)
        tail += tape_block(0xFF, counting(40000, static_cast<uint8_t>(i)));
    const std::string bytes_header = tape_header(3, "code", code.size());
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::tap;
    patch_result result = patch_in_process(settings, program + bytes_header + tape_block(0xFF, code) + tail, patch);
    EXPECT_EQ(result.status, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 200 KB.
    EXPECT_TRUE(result.output == program + bytes_header + tape_block(0xFF, patched_code) + tail);
    EXPECT_TRUE(tape_checksums_valid(result.output));
}
