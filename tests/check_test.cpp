// -check in-process over every kind: the listing, the statuses, the
// patch once applied, and every failure as a run gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/tzx_builder.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

// One run of -check and what it must give. For the tape kinds, listing begins with the line that
// names the header, which the test splits off because it arrives on the other stream.
struct check_case {
    const char* name;
    mendle::image_kind kind;
    unsigned base;
    std::string image, hex;
    int status;
    std::string listing, messages;
};

// base is cut to 16 bits here. The .Z80 rows give 0, since their records name addresses in the
// snapshot's own memory.
mendle::run_settings settings_for(const check_case& c)
{
    mendle::run_settings settings;
    settings.kind = c.kind;
    settings.base_address = static_cast<uint16_t>(c.base);
    settings.check = true;
    return settings;
}

}  // namespace

TEST(Check, ListsWhatThePatchWouldChange)
{
    const std::string code_header = tape_header(3, "code", 4, 0x8000);
    const std::string tape = code_header + tape_block(0xFF, {1, 2, 3, 4}) + tape_block(0xFF, {9});
    const std::string tzx = tzx_file(tzx_header(3, "code", 4) + tzx_data({1, 2, 3, 4}));
    const std::string p4 = page_bytes(4), p5 = page_bytes(5), p8 = page_bytes(8);
    const std::string z80 = z80_versioned(23, 0, {{4, p4}, {5, p5}, {8, p8}});
    const auto byte = [](const std::string& page, size_t at) { return static_cast<uint8_t>(page[at]); };
    char z80_line[32];
    std::snprintf(z80_line, sizeof z80_line, "8001 %02X 77\n", byte(p4, 1));
    char bank_line[32];
    std::snprintf(bank_line, sizeof bank_line, "114002 %02X 55\n", byte(p8, 2));
    const std::vector<check_case> cases = {
        {"not applied", mendle::image_kind::plain, 0, "abcd", hex_record(1, {'X', 'c', 'Y'}) + end_record(), 4,
         "0001 62 58\n0003 64 59\n", ""},
        {"applied", mendle::image_kind::plain, 0, "aXcY", hex_record(1, {'X', 'c', 'Y'}) + end_record(), 0, "", ""},
        {"growth past the end", mendle::image_kind::plain, 0, "ab", hex_record(1, {'b', 'Z'}) + end_record(), 4,
         "0002 -- 5A\n", ""},
        {"a bad line after a listed one", mendle::image_kind::plain, 0, "abcd",
         hex_record(0, {'Q'}) + hex_record(2, {'R'}).substr(0, 9) + "x", 2, "0000 61 51\n", "Funny hex letter x\n"},
        {"a record refused for its checksum lists nothing", mendle::image_kind::plain, 0, "abcd",
         hex_record(0, {'Q'}) + ":0100010051AF\n", 2, "0000 61 51\n", "Line 2: Checksum error"},
        {"a tape: the checksum not listed", mendle::image_kind::tap, 0x8000, tape,
         hex_record(0x8001, {2, 0x33}) + end_record(), 4, "Bytes:   code      \n8002 03 33\n", ""},
        {"a tape patched already, its checksum stale", mendle::image_kind::tap, 0x8000,
         code_header + tape_block(0xFF, {1, 2, 3, 4}).substr(0, 7) + "\x00" + tape_block(0xFF, {9}),
         hex_record(0x8000, {1, 2}) + end_record(), 0, "Bytes:   code      \n", ""},
        {"a tape: past the code block into the next", mendle::image_kind::tap, 0x8000, tape,
         hex_record(0x8003, {4, 0x44, 0x45}) + end_record(), 4, "Bytes:   code      \n8004 03 44\n8005 00 45\n",
         "Warning: Line 1: 8003 lies past the code block; -find puts each record in the block that loads it\n"},
        {"a tape: past its end", mendle::image_kind::tap, 0x8000, code_header + tape_block(0xFF, {1, 2, 3, 4}),
         hex_record(0x8004, {0x66}) + end_record(), 1, "Bytes:   code      \n",
         "Warning: Line 1: 8004 lies past the code block; -find puts each record in the block that loads it\nLine 1: Record past the end of the tape at 8004\n"},
        {"a .TZX tape: past the code block", mendle::image_kind::tzx, 0x8000, tzx, hex_record(0x8003, {4, 5}) + end_record(),
         1, "Bytes:   code      \n", "Line 1: Record past the end of the code block at 8003\n"},
        {"a .Z80 snapshot", mendle::image_kind::z80, 0, z80, hex_record(0x8000, {byte(p4, 0), 0x77}) + end_record(), 4,
         z80_line, ""},
        {"the bank space", mendle::image_kind::z80, 0, z80,
         ":020000040011E9\n" + hex_record(0x4002, {0x55}) + end_record(), 4, bank_line, ""},
        {"an unsupported snapshot", mendle::image_kind::z80, 0, z80_versioned(23, 10, {}), end_record(), 1, "",
         "Unsupported .Z80 file\n"},
    };
    for (const check_case& c : cases) {
        patch_result result = check_in_process(settings_for(c), c.image, c.hex);
        EXPECT_EQ(result.status, c.status) << c.name;
        // tape headers are listed on standard error, as a run lists them
        std::string messages = c.kind == mendle::image_kind::tap || c.kind == mendle::image_kind::tzx
                                   ? c.listing.substr(0, c.listing.find('\n') + 1) + c.messages
                                   : c.messages;
        std::string listing = c.kind == mendle::image_kind::tap || c.kind == mendle::image_kind::tzx
                                  ? c.listing.substr(c.listing.find('\n') + 1)
                                  : c.listing;
        EXPECT_EQ(result.output, listing) << c.name;
        EXPECT_EQ(result.messages, messages) << c.name;
    }
}

TEST(Check, APatchAppliedByMendleChecksClean)
{
    // Eight bytes counting up from 0 at 0x8000, which is also the base that the settings start
    // with.
    const std::string tape = tape_header(3, "code", 8, 0x8000) + tape_block(0xFF, counting(8));
    const std::string hex = hex_record(0x8002, {0xAA, 0xBB}) + hex_record(0x8006, {0xCC}) + end_record();
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::tap;
    patch_result patched = patch_in_process(settings, tape, hex);
    ASSERT_EQ(patched.status, 0);
    settings.check = true;
    // The unpatched tape has to differ first; otherwise the clean result below would prove
    // nothing.
    EXPECT_EQ(check_in_process(settings, tape, hex).status, 4);
    patch_result again = check_in_process(settings, patched.output, hex);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, "");
    // in part: one of the two records applied
    std::string half = patched.output;
    // 2 length bytes and 19 bytes of header block, then 2 length bytes and the flag, then data
    // byte 6, which is address 0x8006. Putting 6 back undoes the second record alone. The block's
    // checksum no longer fits either, but it is not listed.
    half[2 + 19 + 2 + 1 + 6] = 6;
    EXPECT_EQ(check_in_process(settings, half, hex).output, "8006 06 CC\n");
}
