// .SZX snapshots in-process: what is kept, what is compressed again, the
// bank space, each fault once, and the round trip with mendle-diff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snapshot/szx_zlib.h"
#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/szx_builder.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

// Builds snapshots in memory, patches or compares them, and checks status, output and messages
// exactly. Nearly all runs go through patch_in_process or diff_in_process, which repeat them at
// several read sizes and expect one answer. Expected files come from the same builders as the
// inputs, and those compress with the program's own deflate_best, so whole files can be compared
// byte for byte. That needs zlib, and each test is skipped without it.
mendle::run_settings szx_settings()
{
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::szx;
    return settings;
}

// Takes the string by value, so the caller's page stays as it was; at must lie inside it.
std::string with_byte(std::string bytes, size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}

}  // namespace

TEST(Szx, KeepsEveryChunkAndCompressesOnlyChangedPages)
{
    if (!mendle::zlib_available())
        GTEST_SKIP() << "built without zlib";
    const std::string creator = szx_chunk("CRTR", std::string(37, 'c'));
    const std::string unknown = szx_chunk("ZZZZ", "kept as it is");
    std::vector<std::string> banks;
    for (unsigned bank = 0; bank < 8; ++bank)
        banks.push_back(std::string(16384, static_cast<char>('A' + bank)));
    // The fixed, nonzero seed gives the same xorshift sequence on each run, so whether this page
    // compresses does not vary.
    uint32_t noise = 12345;
    for (char& byte : banks[6]) {  // does not compress: stored raw even in a compressed file
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        byte = static_cast<char>(noise >> 24);
    }
    // file_of stores bank 6 raw on the strength of this: a stream of 16384 bytes or more saves
    // nothing over the page itself.
    ASSERT_GE(mendle::deflate_best(banks[6]).size(), 16384u);
    auto file_of = [&](const std::vector<std::string>& contents, unsigned changed_flags = 0) {
        // Port value 3 pages bank 3 in at 0xC000, so the record for 0xC001 lands in bank 3 at
        // offset 1.
        std::string chunks = creator + szx_spcr(3) + unknown;
        for (unsigned bank = 0; bank < 8; ++bank)
            chunks += szx_ramp(bank, contents[bank], bank != 6, bank == 1 ? changed_flags : 0);
        return szx_file(2, chunks);
    };
    const std::string in = file_of(banks);
    // 0x4000 is bank 5, 0xC000 bank 3; bank 1 through the bank space, bank 6 too
    const std::string hex = hex_record(0x4000, {1}) + hex_record(0xC001, {2}) + ":020000040010EA\n" +
                            hex_record(0x4002, {3}) + ":020000040011E9\n" + hex_record(0x8003, {4}) + end_record();
    patch_result result = patch_in_process(szx_settings(), in, hex);
    ASSERT_EQ(result.status, 0) << result.messages;
    std::vector<std::string> expected = banks;
    expected[5][0] = 1;
    expected[3][1] = 2;
    // Bank n starts at 0x100000 + n * 0x4000 in the bank space. The address record sets the upper
    // half to 0x0010, so the data goes to 0x104002: bank 1, offset 2.
    expected[1][2] = 3;
    // With the upper half 0x0011 the address is 0x118003, which is 0x18003 into the bank space:
    // six banks of 0x4000, then offset 3.
    expected[6][3] = 4;
    // Compared inside EXPECT_TRUE, so a failure does not print two whole binary snapshots.
    EXPECT_TRUE(result.output == file_of(expected));
    // nothing changed: the file as it was
    EXPECT_TRUE(patch_in_process(szx_settings(), in, end_record()).output == in);
    // a file of raw pages keeps its changed pages raw
    std::string raw = szx_file(1, creator + szx_ramp(5, banks[5], false) + szx_ramp(2, banks[2], false) +
                                      szx_ramp(0, banks[0], false));
    result = patch_in_process(szx_settings(), raw, hex_record(0x8000, {9}) + end_record());
    EXPECT_TRUE(result.output == szx_file(1, creator + szx_ramp(5, banks[5], false) +
                                                 szx_ramp(2, with_byte(banks[2], 0, 9), false) +
                                                 szx_ramp(0, banks[0], false)));
    // pages a 48K machine does not have are kept and not reached
    std::string extra = szx_file(1, szx_ramp(5, banks[5], true) + szx_ramp(2, banks[2], true) +
                                        szx_ramp(0, banks[0], true) + szx_ramp(1, banks[1], true));
    result = patch_in_process(szx_settings(), extra, ":020000040010EA\n" + hex_record(0x4000, {1}) + end_record());
    EXPECT_EQ(result.messages, "Line 2: No bank 1 in this snapshot\n");
}

TEST(Szx, FaultsStopTheRun)
{
    if (!mendle::zlib_available())
        GTEST_SKIP() << "built without zlib";
    const std::string page = std::string(16384, 'p');
    const std::string pages48 = szx_ramp(5, page, true) + szx_ramp(2, page, false) + szx_ramp(0, page, true);
    std::string damaged = szx_ramp(0, page, true);
    // Changes a byte within the compressed data and leaves the chunk's size and flags right, so
    // the fault shows only when the page is decompressed.
    damaged[damaged.size() - 5] ^= 0x55;
    const std::string bad = "Bad .SZX file\n", early = "Premature EOF on .SZX file\n", unsupported = "Unsupported .SZX file\n";
    struct row {
        const char* name;
        std::string in;
        int status;
        std::string messages;
    };
    // Status 1 goes with files of another kind or an unsupported one, status 3 with files that are
    // malformed or end early. The cut at 200 bytes falls in the raw page of bank 2, because the
    // compressed page before it takes far less room.
    const std::vector<row> rows = {
        {"too short for a signature", "ZXS", 1, "Not a .SZX file\n"},
        {"another signature", "ZXSU\1\4\1\0", 1, "Not a .SZX file\n"},
        {"a header cut short", "ZXST\1\4", 3, early},
        {"major version 2", szx_file(1, pages48, 2), 1, unsupported},
        {"machine 8", szx_file(8, pages48), 1, unsupported},
        {"a chunk head cut short", szx_file(1, pages48 + "RAM"), 3, early},
        {"a chunk cut short", szx_file(1, pages48).substr(0, 200), 3, early},
        {"a 128K file without SPCR", szx_file(2, pages48), 3, bad},
        {"two SPCR chunks", szx_file(2, szx_spcr(0) + szx_spcr(0) + pages48), 3, bad},
        {"an SPCR of 7 bytes", szx_file(2, szx_chunk("SPCR", std::string(7, '\0')) + pages48), 3, bad},
        {"the +3's all-RAM paging", szx_file(5, szx_spcr(0, 1) + pages48), 1, unsupported},
        {"a RAMP of 2 bytes", szx_file(1, pages48 + szx_chunk("RAMP", "\0\0")), 3, bad},
        {"a raw page of the wrong size", szx_file(1, pages48 + szx_chunk("RAMP", std::string("\0\3", 2) + "xyz")), 3, bad},
        {"a damaged stream", szx_file(1, szx_ramp(5, page, true) + szx_ramp(2, page, true) + damaged), 3, bad},
        {"bytes after the stream", szx_file(1, szx_ramp(5, page, true) + szx_ramp(2, page, true) +
                                                   szx_chunk("RAMP", std::string("\1\0\0", 3) + mendle::deflate_best(page) + "x")),
         3, bad},
        {"a page twice", szx_file(1, pages48 + szx_ramp(2, page, false)), 3, bad},
    };
    for (const row& r : rows) {
        // The patch itself is valid and aims at bank 2, so the message expected can come only from
        // the snapshot.
        patch_result result = patch_in_process(szx_settings(), r.in, hex_record(0x8000, {1}) + end_record());
        EXPECT_EQ(result.status, r.status) << r.name;
        // The whole text must match, so a second message for the same fault would fail the row.
        EXPECT_EQ(result.messages, r.messages) << r.name;
        EXPECT_TRUE(result.output.empty()) << r.name;
    }
    // larger than 16 MiB, read at once
    patch_result big = patch_in_chunks(szx_settings(), szx_file(1, pages48) + std::string(16 << 20, '\0'), end_record(), 0);
    // The added zeros have the form of empty eight-byte chunks, so it is the size that must be
    // refused. Chunk size 0 hands the input over in one buffer and avoids repeating so large a run
    // with tiny reads.
    EXPECT_EQ(big.messages, bad);
}

TEST(Szx, MendleDiffMakesThePatchBack)
{
    if (!mendle::zlib_available())
        GTEST_SKIP() << "built without zlib";
    std::vector<std::string> banks;
    for (unsigned bank = 0; bank < 8; ++bank)
        banks.push_back(std::string(16384, static_cast<char>('a' + bank)));
    auto file_of = [&](const std::vector<std::string>& contents) {
        std::string chunks = szx_chunk("CRTR", "x") + szx_spcr(0);
        for (unsigned bank = 0; bank < 8; ++bank)
            chunks += szx_ramp(bank, contents[bank], true);
        return szx_file(2, chunks);
    };
    std::vector<std::string> edited = banks;
    // SPCR holds 0, so this byte has the ordinary address 0xC005 and needs no address record.
    edited[0][5] = 5;   // paged at 0xC000
    edited[4][0] = 4;
    edited[7][16383] = 7;
    mendle::image_settings settings;
    settings.kind = mendle::image_kind::szx;
    patch_result made = diff_in_process(settings, file_of(banks), file_of(edited));
    ASSERT_EQ(made.status, 0) << made.messages;
    // Banks 4 and 7 are not paged in and go through the bank space: 0x100000 + 4 * 0x4000 is
    // 0x110000, and the last byte of bank 7 is 0x11FFFF. Both share the upper half 0x0011, so one
    // address record serves them.
    EXPECT_EQ(made.output, hex_record(0xC005, {5}) + ":020000040011E9\n" + hex_record(0x0000, {4}) +
                               hex_record(0xFFFF, {7}) + end_record());
    // Closes the circle: the patch just made, applied to the first file, must give the edited one,
    // compressed pages included.
    EXPECT_TRUE(patch_in_process(szx_settings(), file_of(banks), made.output).output == file_of(edited));
    // another chunk differs
    std::string other = file_of(banks);
    // The file header takes 8 bytes and the chunk's ID and size another 8, so offset 16 is the
    // chunk's single data byte; the lengths stay equal.
    other[16] = 'y';  // in CRTR
    EXPECT_EQ(diff_in_process(settings, file_of(banks), other).messages,
              "Snapshots differ outside the RAM a patch can reach\n");
}
