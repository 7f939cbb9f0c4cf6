// The "Made for" lines, in-process: what mendle-diff writes for each kind
// (the parts, their order, lengths and both CRC-32s), and what mendle
// makes of the patch on the original, on its result, on another release
// and with -nocrc; lines that do not parse are text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "io/crc32.h"
#include "support/dsk_builder.h"
#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/tape_builder.h"
#include "support/trdos_builder.h"
#include "support/tzx_builder.h"
#include "support/z80_builder.h"
#include "text/made_for.h"

using namespace test;

namespace {

uint32_t crc_of(const std::string& bytes)
{
    return mendle::crc32_update(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string crc_text(uint32_t crc)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

// A part as the test knows it: its name, and its bytes in the original,
// the modified image and another release.
struct part {
    std::string name;
    std::string original, modified, another;
};

struct release_case {
    const char* name;
    mendle::image_kind kind;
    bool find = false;
    std::string original, modified, another;  // another: a byte of a part changed where no record writes
    std::vector<part> parts;
};

std::string line_of(const part& p)
{
    return "Made for " + p.name + ", " + std::to_string(p.original.size()) + " bytes, CRC-32 " +
           crc_text(crc_of(p.original)) + ", patched " + crc_text(crc_of(p.modified)) + "\n";
}

std::string with(std::string bytes, size_t at, const std::string& values)
{
    return bytes.replace(at, values.size(), values);
}

std::string as_text(const bytes& data)
{
    return std::string(data.begin(), data.end());
}

void expect_release_case(const release_case& c)
{
    SCOPED_TRACE(c.name);
    mendle::run_settings settings;
    settings.kind = c.kind;
    settings.find_code_block = c.find;
    if (c.kind == mendle::image_kind::plain)
        settings.base_address = 0;
    patch_result made = diff_in_process(settings, c.original, c.modified, 16, false, true);
    ASSERT_EQ(made.status, 0) << made.messages;
    std::string lines;
    for (const part& p : c.parts)
        lines += line_of(p);
    ASSERT_EQ(made.output.substr(0, lines.size()), lines);
    const std::string& patch = made.output;
    const std::string records = patch.substr(lines.size());
    EXPECT_EQ(records.find("Made for"), std::string::npos);

    // on the original, on its result, on another release
    patch_result applied = patch_in_process(settings, c.original, patch);
    EXPECT_EQ(applied.status, 0) << applied.messages;
    EXPECT_TRUE(applied.output == c.modified);
    patch_result again = patch_in_process(settings, c.modified, patch);
    EXPECT_EQ(again.status, 0) << again.messages;
    EXPECT_TRUE(again.output == c.modified);
    mendle::run_settings check = settings;
    check.check = true;
    patch_result applied_already = check_in_process(check, c.modified, patch);
    EXPECT_EQ(applied_already.status, 0);
    EXPECT_EQ(applied_already.output, "");
    const part& changed = *std::find_if(c.parts.begin(), c.parts.end(),
                                        [](const part& p) { return p.another != p.original; });
    const std::string refused = changed.name + " is not what this patch was made for (CRC-32 " +
                                crc_text(crc_of(changed.another)) + ", made for " + crc_text(crc_of(changed.original)) +
                                ")\n";
    patch_result other = patch_in_process(settings, c.another, patch);
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.messages.substr(other.messages.size() - std::min(other.messages.size(), refused.size())), refused);
    patch_result other_checked = check_in_process(check, c.another, patch);
    EXPECT_EQ(other_checked.status, 1);
    EXPECT_EQ(other_checked.output, "");  // nothing listed for another release
    // -nocrc: the records alone, as a reader that skips text between them sees them
    mendle::run_settings no_crc = settings;
    no_crc.no_crc = true;
    patch_result forced = patch_in_process(no_crc, c.another, patch);
    EXPECT_EQ(forced.status, 0) << forced.messages;
    EXPECT_TRUE(forced.output == patch_in_process(settings, c.another, records).output);
}

}  // namespace

TEST(MadeFor, Crc32IsZlibs)
{
    EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);  // the check value of CRC-32
    EXPECT_EQ(crc_of(""), 0u);
    std::string long_text(1000, 'x');
    uint32_t in_pieces = mendle::crc32_update(
        mendle::crc32_update(0, reinterpret_cast<const unsigned char*>(long_text.data()), 333),
        reinterpret_cast<const unsigned char*>(long_text.data()) + 333, 667);
    EXPECT_EQ(in_pieces, crc_of(long_text));
}

TEST(MadeFor, EachKindsPartsAndTheirJudgement)
{
    std::vector<release_case> cases;
    {
        const std::string original = "0123456789abcdef", modified = with(original, 3, "XY");
        cases.push_back({"a raw image", mendle::image_kind::plain, false, original, modified, with(original, 12, "?"),
                         {{"the image", original, modified, with(original, 12, "?")}}});
    }
    {
        const bytes code = {1, 2, 3, 4, 5, 6}, more = {7, 8, 9, 10};
        auto tape = [](const bytes& a, const bytes& b) {
            return tape_header(0, "loader", 2) + tape_block(0xFF, {1, 2}) + tape_header(3, "code", 6, 0x8000) +
                   tape_block(0xFF, a) + tape_header(3, "more:", 4, 0x9000) + tape_block(0xFF, b);
        };
        const bytes code2 = {1, 0x22, 3, 4, 5, 6}, more2 = {7, 8, 9, 0x33}, code3 = {1, 2, 3, 4, 5, 0x66};
        cases.push_back({".TAP, the first code block", mendle::image_kind::tap, false, tape(code, more), tape(code2, more),
                         tape(code3, more), {{"tape block 4 \"code\"", as_text(code), as_text(code2), as_text(code3)}}});
        cases.push_back({".TAP with -find, two blocks in tape order", mendle::image_kind::tap, true, tape(code, more),
                         tape(code2, more2), tape(code, {0x44, 8, 9, 10}),
                         {{"tape block 4 \"code\"", as_text(code), as_text(code2), as_text(code)},
                          {"tape block 6 \"more\\x3A\"", as_text(more), as_text(more2), as_text({0x44, 8, 9, 10})}}});
        auto tzx = [](const bytes& a) {
            return tzx_file(tzx_block(0x20, std::string(2, '\0')) + tzx_header(3, "code", 6, 0x8000) + tzx_data(a));
        };
        cases.push_back({".TZX, blocks counted as -list counts them", mendle::image_kind::tzx, false, tzx(code),
                         tzx(code2), tzx(code3), {{"tape block 3 \"code\"", as_text(code), as_text(code2), as_text(code3)}}});
    }
    {
        std::vector<std::string> banks;
        for (unsigned bank = 0; bank < 8; ++bank)
            banks.push_back(page_bytes(60 + bank));
        auto z80 = [](const std::vector<std::string>& held) {
            std::vector<z80_page_part> pages;
            for (unsigned bank = 0; bank < 8; ++bank)
                pages.push_back({bank + 3, held[bank], true});
            return z80_versioned(54, 4, pages, 0);
        };
        std::vector<std::string> modified = banks, another = banks;
        modified[1][10] ^= 0x55;  // through the bank space
        modified[5][20] ^= 0x55;  // through 0x4000
        another[5][30] ^= 0x11;
        cases.push_back({"a 128K .Z80: the shown banks first", mendle::image_kind::z80, false, z80(banks), z80(modified),
                         z80(another),
                         {{"RAM bank 5", banks[5], modified[5], another[5]}, {"RAM bank 1", banks[1], modified[1], banks[1]}}});
    }
    {
        const std::string one = sectors_of(1, 0), two = sectors_of(1, 0x40);
        auto disk = [](const std::string& a, const std::string& b) {
            return trd_image({{"one", 'C', 0x8000, 200, a}, {"two", 'C', 0x9000, 100, b}});
        };
        const std::string two2 = with(two, 5, "\x77"), two3 = with(two, 50, "\x01");
        cases.push_back({"a .TRD disk: the file's own length", mendle::image_kind::trd, false, disk(one, two),
                         disk(one, two2), disk(one, two3), {{"the file \"two.C\"", two.substr(0, 100), two2.substr(0, 100),
                                                             two3.substr(0, 100)}}});
    }
    {
        // CODE.BIN: a +3DOS header, then 200 bytes of 0x04 from 0x8000
        const std::string disk = plus3_disk(), part(200, '\x04');
        mendle::run_settings dsk;
        dsk.kind = mendle::image_kind::dsk;
        dsk.no_crc = true;
        const std::string modified = patch_in_process(dsk, disk, hex_record(0x8005, {0x99}) + end_record()).output;
        const std::string another = patch_in_process(dsk, disk, hex_record(0x8050, {0x01}) + end_record()).output;
        cases.push_back({"a +3 disk: the file after its header", mendle::image_kind::dsk, false, disk, modified, another,
                         {{"the file \"CODE.BIN\"", part, with(part, 5, "\x99"), with(part, 0x50, "\x01")}}});
    }
    for (const release_case& c : cases)
        expect_release_case(c);
}

TEST(MadeFor, LinesAsText)
{
    const std::string image = "0123456789", patched = "01x3456789";
    const std::string records = hex_record(2, {'x'}) + end_record();
    mendle::run_settings settings;
    settings.base_address = 0;
    const std::string good = "Made for the image, 10 bytes, CRC-32 " + crc_text(crc_of(image)) + ", patched " +
                             crc_text(crc_of(patched)) + "\n";
    struct row {
        const char* name;
        std::string hex;
        int status;
        std::string messages;
    };
    const std::vector<row> rows = {
        {"a line in lower case digits, after CR LF text", "; a patch\r\n" + std::string("Made for the image, 10 bytes, CRC-32 ") +
                                                              "a684c7c6, patched 00000000\r\n" + records,
         0, ""},
        {"a part no image has", "Made for RAM bank 9, 16384 bytes, CRC-32 00000000, patched 00000000\n" + records, 1,
         "RAM bank 9 is not in the image\n"},
        {"a part of no form is text", "Made for the moon, 10 bytes, CRC-32 00000000, patched 00000000\n" + records, 0, ""},
        {"a short number is text", "Made for the image, 10 bytes, CRC-32 0000000, patched 00000000\n" + records, 0, ""},
        {"after the first record a line is text", records.substr(0, 14) + good + records.substr(14), 0, ""},
        {"a patch of today: no lines", records, 0, ""},
    };
    for (const row& r : rows) {
        patch_result result = patch_in_process(settings, image, r.hex);
        EXPECT_EQ(result.status, r.status) << r.name;
        EXPECT_EQ(result.messages, r.messages) << r.name;
        if (r.status == 0) {
            EXPECT_EQ(result.output, patched) << r.name;
        }
    }
    // the CRC above is the image's: taken
    ASSERT_EQ(crc_text(crc_of(image)), "A684C7C6");
    mendle::made_for_line line;
    EXPECT_TRUE(mendle::read_made_for(good.substr(0, good.size() - 1), line));
    EXPECT_EQ(mendle::made_for_text(line), good);
}
