// The hex reader and the merge in-process, on bytes in memory: one row a
// case, with the exact output, messages and status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_builder.h"
#include "support/run_in_process.h"

using namespace test;

namespace {

// One run of the merge. For a failing case, output holds the bytes that were written before the
// stop, so it is seldom empty.
struct patch_case {
    const char* name;
    // Address of the image's first byte; check_cases narrows it to 16 bits, so it must not exceed
    // 0xFFFF.
    unsigned base;
    std::string image;
    std::string hex;
    int status;
    std::string output;
    std::string messages;
};

// Each case starts from fresh settings with just the base address set. The checks are EXPECTs that
// print the case name, so one failure does not hide the cases after it.
void check_cases(const std::vector<patch_case>& cases)
{
    for (const patch_case& c : cases) {
        mendle::run_settings settings;
        settings.base_address = static_cast<uint16_t>(c.base);
        patch_result result = patch_in_process(settings, c.image, c.hex);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.messages, c.messages) << c.name;
    }
}

// Turns each "\n" into "\r\n" and leaves other characters alone, so text that already has "\r\n"
// would get a second carriage return.
std::string with_carriage_returns(std::string text)
{
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

}  // namespace

TEST(HexText, FollowsTheTextRulesAndReportsBadText)
{
    const std::string one_x = hex_record(0x8000, {'x'});
    std::string cr_inside = hex_record(0x8001, {'1'});
    // Position 3 lies just after ":01", which puts the carriage returns between the length and the
    // address.
    cr_inside.insert(3, "\r\r");
    check_cases({
        {"end record only", 0x8000, "ABCD", end_record(), 0, "ABCD", ""},
        {"data record of length 0 ends", 0x8000, "ABCD", ":0000000000\n", 0, "ABCD", ""},
        {"text after the end record is not read", 0x8000, "AB", end_record() + ":zz", 0, "AB", ""},
        {"no text at all", 0x8000, "AB", "", 1, "", "Premature EOF; colon missing\n"},
        {"lower case in data: gap copied, record not", 0x8000, "ABCD", ":018002003e3f\n", 2, "AB",
         "Funny hex letter e\n"},
        {"lower case in checksum: record written", 0x8000, "WXYZ", ":01800000413e\n", 2, "A",
         "Funny hex letter e\n"},
        {"record cut by its line end", 0x8000, "AB", ":0180\n", 2, "", "Funny hex letter \n\n"},
        {"text ends inside a record", 0x8000, "AB", ":0180", 2, "", "Funny hex letter \xFF\n"},
        {"a NUL where a digit is due", 0x8000, "AB", std::string(":0\0", 3), 2, "",
         std::string("Funny hex letter \0\n", 19)},
        {"CRLF line ends", 0x8000, "ABCD", with_carriage_returns(hex_record(0x8001, {'1'}) + end_record()),
         0, "A1CD", ""},
        {"carriage returns inside a record", 0x8000, "ABCD", cr_inside + end_record(), 0, "A1CD", ""},
        {"0x1A between records ends the text", 0x8000, "ABCD", one_x + "\x1A" + end_record(), 1, "x",
         "Premature EOF; colon missing\n"},
        {"0x1A inside a record", 0x8000, "ABCD", ":01\x1A" + end_record(), 2, "",
         "Funny hex letter \xFF\n"},
        {"record type 2 counts records, not lines", 0x8000, "ABCD",
         "\n\n" + one_x + hex_record(0x8001, {'y'}) + ":020000020000FC\n", 1, "xy",
         "Line 3: Funny record type 2\n"},
        {"record type 5", 0x8000, "AB", hex_record(0, {1, 2, 3, 4}, 5), 1, "",
         "Line 1: Funny record type 5\n"},
        {"comments and two records on one line", 0x8000, "ABCD",
         "; patch\n\n" + one_x + "junk " + hex_record(0x8001, {'y'}).substr(0, 13) +
             ":0180020000FF\n",
         2, std::string("xy\0", 3), "Line 3: Checksum error"},
        {"end record with a length takes data as checksum", 0x8000, "AB", ":020000011234B7\n", 2, "",
         "Line 1: Checksum error"},
    });
}

// The record number must not overflow at the limit of a signed 16-bit count.
TEST(HexText, CountsRecordsPast32767)
{
    std::string hex;
    for (unsigned i = 0; i < 40000; ++i)
        hex += hex_record(i & 0xFFFF, {0x55});
    // The address 9C40 is 40000, the next in sequence, so only the checksum can fail: 01 + 9C + 40
    // = DD calls for 23.
    hex += ":019C40000022\n";  // record 40001, off by one in its checksum
    mendle::run_settings settings;
    // The first record is at address 0, which would be out of sequence with a higher base.
    settings.base_address = 0;
    patch_result result = patch_in_process(settings, "", hex);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.messages, "Line 40001: Checksum error");
    // One byte for each good record and one for the bad record, whose data was out before its
    // checksum was compared.
    EXPECT_EQ(result.output.size(), 40001u);
}

TEST(PatchMerge, PlacesRecordsByAddress)
{
    const std::string ten = "0123456789";
    const bytes long_data = counting(255, 1);
    std::string three_hundred(300, '.');
    std::string patched_300 = as_string(long_data) + std::string(45, '.');
    // An offset is the address minus the base, modulo 0x10000: with base 0xFFFE, a record at
    // 0x0001 lands on offset 3. A sequence message gives the record's address and then the next
    // free one. After one byte at 0x8001 that is 0x8002, so a record at 0x8000 fails. The record
    // at 0x8010 is at offset 16, so ten image bytes are followed by six zeros.
    check_cases({
        {"default base replaces the first byte", 0x8000, "ABCD", ":018000003C43\n" + end_record(), 0,
         "<BCD", ""},
        {"contiguous records", 0x8000, "ABCD",
         hex_record(0x8000, {'x'}) + hex_record(0x8001, {'y'}) + end_record(), 0, "xyCD", ""},
        {"no end record: applied, rest not copied", 0x8000, ten, hex_record(0x8002, {'x', 'y'}), 1,
         "01xy", "Premature EOF; colon missing\n"},
        {"below the base", 0x0100, ten, hex_record(0x0000, {'x'}) + end_record(), 1, "",
         "Line 1: Records out of sequence at 0 > 100\n"},
        {"records in reverse", 0x8000, ten,
         hex_record(0x8001, {'y'}) + hex_record(0x8000, {'x'}) + end_record(), 1, "0y",
         "Line 2: Records out of sequence at 8000 > 8002\n"},
        {"overlapping records", 0x8000, ten,
         hex_record(0x8000, {'x', 'y'}) + hex_record(0x8001, {'z'}) + end_record(), 1, "xy",
         "Line 2: Records out of sequence at 8001 > 8002\n"},
        {"past the end: zero fill", 0x8000, ten, hex_record(0x8010, {'x', 'y'}) + end_record(), 0,
         ten + std::string(6, '\0') + "xy", ""},
        {"empty input", 0x8000, "", hex_record(0x8000, {'x', 'y'}) + end_record(), 0, "xy", ""},
        {"wrong checksum: the record is already out", 0x8000, ten, ":028002007879FF\n", 2, "01xy",
         "Line 1: Checksum error"},
        {"a record longer than the input", 0x8000, "AB", hex_record(0x8001, {'x', 'y', 'z'}) + end_record(),
         0, "Axyz", ""},
        {"addresses wrap at 0x10000", 0xFFFF, "abc",
         hex_record(0xFFFF, {'X'}) + hex_record(0x0000, {'Y'}) + end_record(), 0, "XYc", ""},
        {"a record that wraps", 0xFFFE, "abcd",
         hex_record(0xFFFE, {'W', 'X', 'Y'}) + hex_record(0x0001, {'Z'}) + end_record(), 0, "WXYZ", ""},
        {"255 data bytes", 0x8000, three_hundred, hex_record(0x8000, long_data) + end_record(), 0,
         patched_300, ""},
    });
}

TEST(PatchMerge, ZeroFillsUpToTheTopOfMemory)
{
    mendle::run_settings settings;
    settings.base_address = 0;
    patch_result result =
        patch_in_process(settings, std::string(100, 'a'), hex_record(0xFFF0, {'z'}) + end_record());
    // These two stop the test on failure, because substr(100, ...) throws on a shorter string and
    // back() needs a byte to return.
    ASSERT_EQ(result.status, 0);
    // Offsets 0 to 0xFFF0 make 0xFFF1 bytes: 100 from the image, 65420 zeros and the record's one.
    ASSERT_EQ(result.output.size(), 0xFFF1u);
    EXPECT_EQ(result.output.substr(0, 100), std::string(100, 'a'));
    EXPECT_EQ(result.output.substr(100, 0xFFF0 - 100), std::string(0xFFF0 - 100, '\0'));
    EXPECT_EQ(result.output.back(), 'z');
}
