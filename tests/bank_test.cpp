// The bank space of 128K snapshots: type 4 records with -z80 and for a
// 128K .SNA, every bank reached, the aliases, each fault, and the patches
// mendle-diff writes for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

// A type 4 record sets the upper 16 bits of the addresses after it, here 0x0010. Banks are 0x4000
// bytes each, so bank n starts at 0x100000 + n * 0x4000: offset 0x4000 is the start of bank 1 and
// 0xFFFF the last byte of bank 3.
const std::string bank_space_low = ":020000040010EA\n";   // banks 0-3
// Upper word 0x0011 starts at bank 4, so offset 0x8010 is byte 0x10 of bank 6 and 0xFFFF the last
// byte of bank 7.
const std::string bank_space_high = ":020000040011E9\n";  // banks 4-7
// Upper word 0 goes back to the plain 16-bit addresses.
const std::string spectrum_space = ":020000040000FA\n";

// Runs one patch in-process. With sna set, callers pass kind plain, and plain_kind marks the plain
// image as a .SNA; kind itself is not changed here.
patch_result patch_as(mendle::image_kind kind, bool sna, const std::string& image, const std::string& hex)
{
    mendle::run_settings settings;
    settings.kind = kind;
    if (sna) {
        // The 27 header bytes come before the RAM, and 0x3FE5 + 27 = 0x4000, so file offsets and
        // Spectrum addresses line up for the first 48K.
        settings.base_address = 0x3FE5;
        settings.plain_kind = mendle::image_kind::sna;
    }
    return patch_in_process(settings, image, hex);
}

// A 128K version 3 file, every bank raw (pages 3 to 10), bank paged at 0xC000.
std::string z80_128k(unsigned paged, const std::vector<std::string>& banks)
{
    std::vector<z80_page_part> pages;
    for (unsigned bank = 0; bank < 8; ++bank)
        pages.push_back({bank + 3, banks[bank], true});
    return z80_versioned(54, 4, pages, paged);
}

// Passes a different argument for each bank, 20 to 27, so that a byte written into the wrong bank
// shows up when whole files are compared.
std::vector<std::string> some_banks()
{
    std::vector<std::string> banks;
    for (unsigned bank = 0; bank < 8; ++bank)
        banks.push_back(page_bytes(20 + bank));
    return banks;
}

// A 128K .SNA: header, banks 5, 2 and the paged one, PC, paging, TR-DOS,
// the rest ascending.
std::string sna_128k(unsigned paged, const std::vector<std::string>& banks, bool copies_differ = false)
{
    std::string file(27, '\x11');
    // A copy, so that a change made here stays out of banks[paged]. When paged is 5 or 2 the same
    // bank stands in the file twice, and copies_differ then makes the second one differ at byte
    // 100.
    std::string at_c000 = banks[paged];
    if (copies_differ)
        at_c000[100] ^= 1;
    // The length 2 is needed because the literal begins with a zero byte and would otherwise end
    // there. The two bytes are 0x8000, low byte first.
    file += banks[5] + banks[2] + at_c000 + std::string("\x00\x80", 2) + static_cast<char>(paged) + '\0';
    // Banks already written above are left out. With bank 3 paged five banks follow; with bank 5
    // or 2 paged only two different ones were written, so six follow and the file is longer.
    for (unsigned bank = 0; bank < 8; ++bank)
        if (bank != 5 && bank != 2 && bank != paged)
            file += banks[bank];
    return file;
}

// Overwrites with.size() bytes from at and keeps the length, as long as they all fit before the
// end. A literal passed as with ends at its first zero byte, so zeros cannot be written this way.
std::string changed(std::string bytes, size_t at, const std::string& with)
{
    return bytes.replace(at, with.size(), with);
}

}  // namespace

TEST(BankSpace, ReachesEveryBankOfA128KZ80)
{
    // First a patch whose records overlap by one byte, then the same patch without the overlap,
    // then one bank written through two addresses.
    const std::vector<std::string> banks = some_banks();
    const std::string hex = bank_space_low + hex_record(0x4000, {0xB1}) + hex_record(0xFFFE, {0x31, 0x32}) +
                            hex_record(0xFFFF, {0x33, 0x44}) /* runs into bank 4 */ + bank_space_high +
                            hex_record(0x8010, {0x66}) + hex_record(0xFFFF, {0x77}) + end_record();
    // the second record is out of sequence: one ends at 0x10FFFF
    patch_result result = patch_as(mendle::image_kind::z80, false, z80_128k(0, banks), hex);
    EXPECT_EQ(result.messages, "Line 4: Records out of sequence at 10ffff > 110000\n");

    // The two bytes at 0x10FFFF cross from bank 3 into bank 4 without a new type 4 record between
    // them: 0x33 is the last byte of bank 3 and 0x44 the first of bank 4.
    const std::string good = bank_space_low + hex_record(0x4000, {0xB1}) + hex_record(0xFFFF, {0x33, 0x44}) +
                             bank_space_high + hex_record(0x8010, {0x66}) + hex_record(0xFFFF, {0x77}) + end_record();
    result = patch_as(mendle::image_kind::z80, false, z80_128k(0, banks), good);
    ASSERT_EQ(result.status, 0) << result.messages;
    std::vector<std::string> expected = banks;
    expected[1] = changed(expected[1], 0, "\xB1");
    expected[3] = changed(expected[3], 0x3FFF, "\x33");
    expected[4] = changed(expected[4], 0, "\x44");
    expected[6] = changed(expected[6], 0x10, "\x66");
    expected[7] = changed(expected[7], 0x3FFF, "\x77");
    // Comparing the whole file also proves that the header and the untouched banks come back
    // unchanged.
    EXPECT_TRUE(result.output == z80_128k(0, expected));

    // through the bank space and through 0xC000 alike: bank 0 is paged
    std::string both = hex_record(0xC000, {0xC0, 0xC1}) + bank_space_low + hex_record(0x0001, {0xBB}) + end_record();
    result = patch_as(mendle::image_kind::z80, false, z80_128k(0, banks), both);
    expected = banks;
    // Byte 0 keeps 0xC0 from address 0xC000. Byte 1 gets 0xC1 from 0xC001 and then 0xBB from
    // 0x100001, which is the same byte of bank 0.
    expected[0] = changed(expected[0], 0, "\xC0\xBB");  // the bank space wins
    EXPECT_TRUE(result.output == z80_128k(0, expected)) << result.messages;
}

TEST(BankSpace, A48KSnapshotThroughItsBanksAsThroughItsAddresses)
{
    const std::string p4 = page_bytes(4), p5 = page_bytes(5), p8 = page_bytes(8);
    // A 48K file holds three pages: page 8 at 0x4000 (bank 5), page 4 at 0x8000 (bank 2) and page
    // 5 at 0xC000 (bank 0).
    const std::string in = z80_versioned(23, 0, {{4, p4}, {5, p5}, {8, p8}});
    const std::string plain = hex_record(0x4000, {1}) + hex_record(0x8000, {2}) + hex_record(0xC000, {3}) + end_record();
    // The same three bytes as in plain, but in bank order, since records must ascend: bank 0 gets
    // 3 at 0x100000, bank 2 gets 2 at 0x108000 and bank 5 gets 1 at 0x114000.
    const std::string banked = bank_space_low + hex_record(0x0000, {3}) + hex_record(0x8000, {2}) + bank_space_high +
                               hex_record(0x4000, {1}) + end_record();
    patch_result by_address = patch_as(mendle::image_kind::z80, false, in, plain);
    patch_result by_bank = patch_as(mendle::image_kind::z80, false, in, banked);
    ASSERT_EQ(by_bank.status, 0) << by_bank.messages;
    EXPECT_TRUE(by_bank.output == by_address.output);
    // Without this the test would also pass if neither patch had changed anything.
    EXPECT_FALSE(by_bank.output == in);
}

// Each row stops at one fault and has to leave the output empty. In these rows a malformed record
// ends with status 2, and a well-formed one that cannot be applied with status 1.
TEST(BankSpace, FaultsStopTheRun)
{
    const std::string in48 = z80_versioned(23, 0, {{4, page_bytes(4)}, {5, page_bytes(5)}, {8, page_bytes(8)}});
    const std::string in128 = z80_128k(0, some_banks());
    struct row {
        const char* name;
        std::string image, hex;
        int status;
        std::string messages;
    };
    // The malformed type 4 rows carry a correct checksum, except the one about checksums, so that
    // the length or the address is what gets refused: 02 + 00 + 01 + 04 + 00 + 10 = 17, and its
    // complement is E9. In the sequence rows 16 bytes at 0x10C000 end at 0x10C010. In the last two
    // memory rows the first byte of the record still fits and the second does not: it would go to
    // 0x120000 or into bank 1.
    const std::vector<row> rows = {
        {"another upper word", in128, ":020000040012E8\n", 1, "Line 1: No memory at extended address 0012\n"},
        {"a type 4 record of 4 bytes", in128, ":0400000400100000E8\n", 2, "Line 1: Bad extended address record\n"},
        {"a type 4 record at 0001", in128, ":020001040010E9\n", 2, "Line 1: Bad extended address record\n"},
        {"a type 4 record's checksum", in128, ":020000040010EB\n", 2, "Line 1: Checksum error"},
        {"out of sequence in the bank space", in128,
         bank_space_low + hex_record(0xC000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) +
             hex_record(0xC000, {1}),
         1, "Line 3: Records out of sequence at 10c000 > 10c010\n"},
        {"back to the Spectrum's addresses", in128,
         bank_space_low + hex_record(0xC000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) + spectrum_space +
             hex_record(0x4000, {1}),
         1, "Line 4: Records out of sequence at 4000 > 10c010\n"},
        {"past the last bank", in128, bank_space_high + hex_record(0xFFFF, {1, 2}), 1,
         "Line 2: Record past the end of memory at 11ffff\n"},
        {"a bank a 48K snapshot lacks", in48, bank_space_low + hex_record(0x3FFF, {1, 2}), 1,
         "Line 2: No bank 1 in this snapshot\n"},
        {"type 4 on a plain image", "abc", bank_space_low, 1, "Line 1: Funny record type 4\n"},
    };
    for (const row& r : rows) {
        // The image "abc" doubles as the mark of the row that runs as a plain image.
        patch_result result = patch_as(r.image == "abc" ? mendle::image_kind::plain : mendle::image_kind::z80, false,
                                       r.image, r.hex + end_record());
        EXPECT_EQ(result.status, r.status) << r.name;
        EXPECT_EQ(result.messages, r.messages) << r.name;
        EXPECT_TRUE(result.output.empty()) << r.name;
    }
    // gaps pass over missing banks: bank 0, then bank 5
    patch_result gaps = patch_as(mendle::image_kind::z80, false, in48,
                                 bank_space_low + hex_record(0x0000, {1}) + bank_space_high + hex_record(0x4000, {2}) +
                                     end_record());
    // The jump from 0x100001 to 0x114000 passes banks 1, 3 and 4, which a 48K file lacks. That is
    // no fault, because no byte is meant for them.
    EXPECT_EQ(gaps.status, 0) << gaps.messages;
}

TEST(BankSpace, A128KSnaPatchesBothCopiesOfABankShownTwice)
{
    const std::vector<std::string> banks = some_banks();
    // bank 5 at 0xC000 too: the longer file
    const std::string long_sna = sna_128k(5, banks);
    // 27 header bytes, three banks, 4 bytes of PC, paging and TR-DOS, then six banks: 27 + 9 *
    // 16384 + 4 = 147487.
    ASSERT_EQ(long_sna.size(), 147487u);
    // Address 0x3FE5 is file offset 0, the header. 0x4000 and 0xC001 are bytes 0 and 1 of bank 5,
    // each reached through a different copy, and 0x104002 is byte 2 of bank 1.
    const std::string hex = hex_record(0x3FE5, {0x22}) + hex_record(0x4000, {0xA0}) + hex_record(0xC001, {0xC1}) +
                            bank_space_low + hex_record(0x4002, {0xB2}) + end_record();
    patch_result result = patch_as(mendle::image_kind::plain, true, long_sna, hex);
    ASSERT_EQ(result.status, 0) << result.messages;
    std::vector<std::string> expected = banks;
    expected[5] = changed(expected[5], 0, "\xA0\xC1");
    expected[1] = changed(expected[1], 2, "\xB2");
    // sna_128k writes the expected bank 5 at both places, so this holds only if each of the two
    // records changed both copies.
    EXPECT_TRUE(result.output == changed(sna_128k(5, expected), 0, "\x22"));

    // bank 3 paged: the shorter file, the banks after the paging bytes
    const std::string short_sna = sna_128k(3, banks);
    // One bank fewer after the paging bytes: 27 + 8 * 16384 + 4 = 131103.
    ASSERT_EQ(short_sna.size(), 131103u);
    // Bank 3 is written through the window at 0xC000, and bank 7, which is stored after the paging
    // bytes, at 0x11C000.
    result = patch_as(mendle::image_kind::plain, true, short_sna,
                      hex_record(0xC000, {0x33}) + bank_space_high + hex_record(0xC000, {0x77}) + end_record());
    expected = banks;
    expected[3] = changed(expected[3], 0, "\x33");
    expected[7] = changed(expected[7], 0, "\x77");
    EXPECT_TRUE(result.output == sna_128k(3, expected)) << result.messages;

    // any other size or paging is a 48K file's plain bytes, as before
    const std::string odd = sna_128k(5, banks).substr(0, 131103);
    result = patch_as(mendle::image_kind::plain, true, odd, hex_record(0x4000, {0x44}) + end_record());
    // 0x4000 - 0x3FE5 = 27, so the byte lands by plain offset. The second copy of bank 5 stays as
    // it was, unlike in a 128K file.
    EXPECT_TRUE(result.output == changed(odd, 27, "\x44")) << result.messages;
    result = patch_as(mendle::image_kind::plain, true, odd, bank_space_low + end_record());
    EXPECT_EQ(result.messages, "Line 1: Funny record type 4\n");
}

TEST(BankSpace, MendleDiffWritesBankRecords)
{
    const std::vector<std::string> banks = some_banks();
    // One change for each way a byte can be addressed: bank 0 through the window, bank 1 at its
    // start, bank 3 at the very end of the low half and bank 6 in the high half.
    std::vector<std::string> edited = banks;
    edited[0] = changed(edited[0], 5, "\x05");   // paged at 0xC000: through its address
    edited[1] = changed(edited[1], 0, "\x01");
    edited[3] = changed(edited[3], 0x3FFF, "\x03");
    edited[6] = changed(edited[6], 0x10, "\x06");
    struct row {
        const char* name;
        bool sna;
        std::string original, modified, hex;
    };
    // Both formats must give the same patch: first the bytes visible at 16-bit addresses, then the
    // other banks in ascending order. Bank 0 is paged, so its byte appears as C005 and not a
    // second time as 100005.
    const std::vector<row> rows = {
        {".Z80", false, z80_128k(0, banks), z80_128k(0, edited),
         hex_record(0xC005, {5}) + bank_space_low + hex_record(0x4000, {1}) + hex_record(0xFFFF, {3}) +
             bank_space_high + hex_record(0x8010, {6}) + end_record()},
        {"128K .SNA", true, sna_128k(0, banks), sna_128k(0, edited),
         hex_record(0xC005, {5}) + bank_space_low + hex_record(0x4000, {1}) + hex_record(0xFFFF, {3}) +
             bank_space_high + hex_record(0x8010, {6}) + end_record()},
    };
    for (const row& r : rows) {
        mendle::run_settings settings;
        settings.kind = r.sna ? mendle::image_kind::plain : mendle::image_kind::z80;
        settings.plain_kind = r.sna ? mendle::image_kind::sna : mendle::image_kind::plain;
        settings.base_address = r.sna ? 0x3FE5 : 0x8000;
        patch_result made = diff_in_process(settings, r.original, r.modified);
        ASSERT_EQ(made.status, 0) << r.name << made.messages;
        EXPECT_EQ(made.output, r.hex) << r.name;
        // The patch is also applied with the same settings, so that the two programs are held to
        // one reading of the addresses.
        patch_result applied = patch_in_process(settings, r.original, made.output);
        EXPECT_TRUE(applied.output == r.modified) << r.name;
    }
    // the two copies of bank 5 made different where a patch goes
    mendle::run_settings sna;
    sna.plain_kind = mendle::image_kind::sna;
    sna.base_address = 0x3FE5;
    // Offset 127 is 27 + 100, the byte in the first copy of bank 5. The changed byte is in the
    // second copy, but a patch writes both alike and so cannot produce this file.
    patch_result made = diff_in_process(sna, sna_128k(5, banks), sna_128k(5, banks, true));
    EXPECT_EQ(made.messages, "Images differ where no patch can reach, at offset 127\n");
    // a bank only one .Z80 file holds
    std::string fewer = z80_versioned(54, 4, {{3, banks[0], true}, {8, banks[5], true}, {5, banks[2], true}});
    std::string more = z80_versioned(54, 4, {{3, banks[0], true}, {8, banks[5], true}, {5, banks[2], true}, {4, banks[1], true}});
    mendle::run_settings z80;
    z80.kind = mendle::image_kind::z80;
    EXPECT_EQ(diff_in_process(z80, fewer, more).messages, "Snapshots differ outside the RAM a patch can reach\n");
}

// One RAM byte through two addresses: every record writes, the later one
// wins whatever the byte held, and -check judges the whole patch.
TEST(BankSpace, TheLaterOfTwoAliasesWins)
{
    const std::vector<std::string> banks = some_banks();
    // Saved as bytes so that a record can write back exactly what the image held.
    const uint8_t old5 = static_cast<uint8_t>(banks[5][0]), old2 = static_cast<uint8_t>(banks[2][0]);
    const std::string in_z80 = z80_128k(2, banks);  // bank 2 at 0x8000 and 0xC000
    const std::string in_sna = sna_128k(2, banks);
    struct row {
        const char* name;
        std::string hex;
        std::vector<std::string> expected;  // the banks after
    };
    std::vector<std::string> both = banks;
    both[5] = changed(both[5], 0, "\x55");
    both[2] = changed(both[2], 0, "\x22");
    // In the first two rows the second record restores the old value, so the result is the
    // untouched image. Skipping a record because its bytes equal the original's would leave 0x99
    // there. In the third row bank 5 gets 0x11 and then 0x55, and bank 2 gets 0x12 and then 0x22.
    const std::vector<row> rows = {
        {"the old value through 0xC000 after 0x8000", hex_record(0x8000, {0x99}) + hex_record(0xC000, {old2}) + end_record(),
         banks},
        {"the old value through the bank space after 0x4000",
         hex_record(0x4000, {0x99}) + bank_space_high + hex_record(0x4000, {old5}) + end_record(), banks},
        {"a window, then the bank space",
         hex_record(0x4000, {0x11}) + hex_record(0xC000, {0x12}) + bank_space_low + hex_record(0x8000, {0x22}) +
             bank_space_high + hex_record(0x4000, {0x55}) + end_record(),
         both},
    };
    for (const row& r : rows) {
        // The .SNA holds bank 2 twice and the .Z80 once, so the same records have to give the
        // right result for both layouts.
        for (bool sna : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (sna ? " .SNA" : " .Z80"));
            const std::string& in = sna ? in_sna : in_z80;
            const std::string expected = sna ? sna_128k(2, r.expected) : z80_128k(2, r.expected);
            patch_result result = patch_as(sna ? mendle::image_kind::plain : mendle::image_kind::z80, sna, in, r.hex);
            ASSERT_EQ(result.status, 0) << result.messages;
            EXPECT_TRUE(result.output == expected);
            // -check of the output against its own patch: nothing differs
            mendle::run_settings settings;
            settings.kind = sna ? mendle::image_kind::plain : mendle::image_kind::z80;
            settings.plain_kind = sna ? mendle::image_kind::sna : mendle::image_kind::plain;
            settings.base_address = sna ? 0x3FE5 : 0x8000;
            settings.check = true;
            patch_result again = check_in_process(settings, result.output, r.hex);
            EXPECT_EQ(again.status, 0) << again.output;
            EXPECT_EQ(again.output, "");
            // and of the input: each changed byte once, with its last value
            patch_result first = check_in_process(settings, in, r.hex);
            // Status 4 means that something differs. The two rows that restore the old value count
            // as applied already and give 0.
            EXPECT_EQ(first.status, expected == in ? 0 : 4);
            if (expected != in) {
                // Only the third row gets here. The two bytes are listed as 4000 and C000,
                // although their last values came through 0x114000 and 0x108000.
                EXPECT_EQ(first.output, "4000 " + hex_pair(old5) + " 55\nC000 " + hex_pair(old2) + " 22\n");
            }
        }
    }
}

// -ram on a 128K .SNA: the banks alone, the header left as the original's.
TEST(BankSpace, RamAloneOfA128KSna)
{
    const std::vector<std::string> banks = some_banks();
    std::vector<std::string> edited = banks;
    // Byte 7 of bank 3, which is not paged, so its one address is 0x10C007.
    edited[3] = changed(edited[3], 7, "\x33");
    const std::string original = sna_128k(0, banks);
    // The header byte differs as well. With the ram argument set the patch neither carries it nor
    // fails over it.
    const std::string modified = changed(sna_128k(0, edited), 0, "\x99");
    mendle::image_settings settings;
    settings.base_address = 0x3FE5;
    settings.plain_kind = mendle::image_kind::sna;
    patch_result ram = diff_in_process(settings, original, modified, 16, true);
    ASSERT_EQ(ram.status, 0) << ram.messages;
    EXPECT_EQ(ram.output, bank_space_low + hex_record(0xC007, {0x33}) + end_record());
    // 49179 bytes are the header and three banks, so the modified file no longer holds the other
    // banks.
    EXPECT_EQ(diff_in_process(settings, original, modified.substr(0, 49179), 16, true).messages,
              "Snapshots differ outside the RAM a patch can reach\n");
}
