// .Z80 snapshots in-process: the compressor, reading every layout, the
// merge over the visible RAM, and writing each part back in its form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snapshot/z80_compression.h"
#include "support/run_in_process.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

// Gives the tests the real encoder on std::string, so expected pages are packed by the same code
// the patcher relies on. That is sound only while the exact rows of the first test pin its output
// down.
std::string compress(const std::string& data)
{
    std::string packed;
    mendle::z80_encode(reinterpret_cast<const unsigned char*>(data.data()), data.size(), packed);
    return packed;
}

// Returns the raw result instead of judging it, since the tests compare single pages, whole files
// or messages. The odd base address would shift the records if it were applied to a snapshot.
patch_result patch_z80(const std::string& snapshot, const std::string& hex)
{
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::z80;
    settings.base_address = 0x1234;  // -b and the like do not apply
    return patch_in_process(settings, snapshot, hex);
}

// A page block holding packed as its compressed bytes.
std::string packed_page(unsigned number, const std::string& packed)
{
    // The length goes low byte first and counts the packed bytes without this 3-byte header:
    // 0x4010 bytes give 10 40. It must stay below 0xFFFF, the value that marks a raw page of 16384
    // bytes.
    return std::string{static_cast<char>(packed.size() & 0xFF), static_cast<char>(packed.size() >> 8),
                       static_cast<char>(number)} + packed;
}

// Works on a copy, so the original page stays available for comparison. The size is kept as long
// as the new bytes end within data; past its end the string would grow, and a start beyond the end
// throws.
std::string with(std::string data, size_t at, const std::string& bytes)
{
    return data.replace(at, bytes.size(), bytes);
}

// A std::string and not a literal, so that it can be joined with + and no following letter is read
// as part of the hex escape.
const std::string ed(1, '\xED');

}  // namespace

TEST(Z80Compression, WritesRunsExactly)
{
    struct row {
        std::string data, packed;
    };
    // The packed form of a run: the marker ED ED, a count and the value. The count is one byte, so
    // 255 is the longest run.
    auto run = [](unsigned count, char byte) { return std::string{'\xED', '\xED', static_cast<char>(count), byte}; };
    // Five equal bytes become a run, four stay as they are, but two EDs are already packed because
    // a bare pair would read as a marker. Long runs split at 255: 260 bytes give 255 + 5, 259 give
    // 255 and four plain bytes. The byte after a single ED stays plain; otherwise ED and then ED
    // ED 06 00 would be read as a marker with count ED and value 06. So ED with six zeros becomes
    // ED, 00 and a run of five.
    const std::vector<row> rows = {
        {"", ""},
        {"aaaa", "aaaa"},
        {"aaaaa", run(5, 'a')},
        {std::string(255, 'b'), run(255, 'b')},
        {std::string(256, 'b'), run(255, 'b') + "b"},
        {std::string(260, 'b'), run(255, 'b') + run(5, 'b')},
        {std::string(259, 'b'), run(255, 'b') + "bbbb"},
        {"x" + ed + "y", "x" + ed + "y"},
        {ed + ed, run(2, '\xED')},
        {std::string(256, '\xED'), run(255, '\xED') + ed},
        {ed + std::string(6, '\0'), ed + std::string(1, '\0') + run(5, '\0')},
        {ed + std::string(5, '\0'), ed + std::string(5, '\0')},
        {ed + ed + ed + "aaaaa", run(3, '\xED') + run(5, 'a')},
        {"aaaaa" + ed, run(5, 'a') + ed},
    };
    for (const row& r : rows) {
        // Both directions are needed: the first check fixes the exact bytes, the second shows that
        // they decode to the input. The data size labels a failing row.
        EXPECT_EQ(compress(r.data), r.packed) << r.data.size();
        EXPECT_EQ(expand(r.packed), r.data);
    }
}

TEST(Z80, Version1InEachForm)
{
    // 48 KiB from 0x4000 up. The zeros in the middle third give the encoder long runs to pack.
    std::string ram = page_bytes(1) + std::string(16384, '\0') + page_bytes(3);
    // The first and the last byte of RAM, index 0 and index 0xFFFF - 0x4000 = 0xBFFF, so a shift
    // by one at either end shows.
    const std::string hex = hex_record(0x4000, {0xAA}) + hex_record(0xFFFF, {0xBB}) + end_record();
    std::string patched = ram;
    patched[0] = static_cast<char>(0xAA);
    patched.back() = static_cast<char>(0xBB);
    const std::string header = z80_version_1(ram, false).substr(0, 30);
    std::string compressed_header = header;
    // Bit 5 of byte 12 marks the RAM as compressed. The other 29 header bytes must come through
    // untouched.
    compressed_header[12] = 0x20;
    std::string flags_ff = z80_version_1(ram, false);
    flags_ff[12] = static_cast<char>(0xFF);  // read as 1: not compressed
    struct row {
        const char* name;
        std::string in, out;
    };
    // Each form must come back as it went in: raw stays raw, and the four-byte end marker is
    // written only if the input had it.
    const std::vector<row> rows = {
        {"raw", z80_version_1(ram, false), header + patched},
        {"compressed with the end marker", z80_version_1(ram, true),
         compressed_header + compress(patched) + std::string("\0\xED\xED\0", 4)},
        {"compressed without it", z80_version_1(ram, true, false), compressed_header + compress(patched)},
        {"flags byte 0xFF", flags_ff, flags_ff.substr(0, 30) + patched},
    };
    for (const row& r : rows) {
        patch_result result = patch_z80(r.in, hex);
        EXPECT_EQ(result.status, 0) << r.name << result.messages;
        // EXPECT_TRUE on the comparison prints the row name on failure, where EXPECT_EQ would
        // print two snapshots.
        EXPECT_TRUE(result.output == r.out) << r.name;
        // nothing changed: the file as it was, byte for byte
        patch_result same = patch_z80(r.in, end_record());
        EXPECT_TRUE(same.output == r.in) << r.name;
    }
}

TEST(Z80, VersionsTwoAndThreeKeepPagesAsTheyWere)
{
    // Page 5 is one repeated byte and packs to almost nothing, while page 4 hardly packs at all;
    // the long-page checks further down depend on that.
    const std::string p4 = page_bytes(4), p5 = std::string(16384, 'z'), p8 = page_bytes(8);
    // 48K: page 8 at 0x4000, 4 at 0x8000, 5 at 0xC000; pages in any order
    const std::string in = z80_versioned(23, 0, {{5, p5}, {8, p8, true}, {4, p4}});
    // 0x4001 is offset 1 of page 8, and 0xC000 is offset 0 of page 5. Page 4 gets no record.
    const std::string hex = hex_record(0x4001, {0x11}) + hex_record(0xC000, {0x22, 0x23}) + end_record();
    patch_result result = patch_z80(in, hex);
    ASSERT_EQ(result.status, 0) << result.messages;
    std::string new_p5 = with(p5, 0, "\x22\x23"), new_p8 = with(p8, 1, "\x11");
    // The first 55 bytes are the 30 of the base header, a 2-byte length and the 23 of the extra
    // header. Page order is kept, the changed page 5 is packed again, and page 8 stays raw because
    // it came raw.
    EXPECT_TRUE(result.output == in.substr(0, 55) + packed_page(5, compress(new_p5)) +
                                     z80_page_block({8, new_p8, true}) + z80_page_block({4, p4}));

    // version 3 stores a changed page raw when compressing would not save
    const std::string v3 = z80_versioned(54, 0, {{4, p4}, {5, p5}, {8, p8}});
    // Page 4 came in compressed and goes out raw here, the one case in this test where a page
    // changes its form. The header is 30 + 2 + 54 = 86 bytes long.
    result = patch_z80(v3, hex_record(0x8000, {0x01}) + end_record());
    ASSERT_EQ(result.status, 0) << result.messages;
    EXPECT_TRUE(result.output == v3.substr(0, 86) + z80_page_block({4, with(p4, 0, "\x01"), true}) +
                                     z80_page_block({5, p5}) + z80_page_block({8, p8}));
    // version 2 keeps it compressed however long that is
    const std::string v2 = z80_versioned(23, 1, {{4, p4}, {5, p5}, {8, p8}});
    result = patch_z80(v2, hex_record(0x8000, {0x01}) + end_record());
    std::string packed4 = compress(with(p4, 0, "\x01"));
    // Guards the check below: if page 4 packed to less than 16384 bytes, the case of a page that
    // grows would not be tested at all.
    ASSERT_GE(packed4.size(), 16384u);
    EXPECT_TRUE(result.output ==
                v2.substr(0, 55) + packed_page(4, packed4) + z80_page_block({5, p5}) + z80_page_block({8, p8}));
}

TEST(Z80, PagingDecidesWhereRecordsLand)
{
    std::vector<z80_page_part> pages;
    // Page numbers are the bank number plus 3, so 3 to 10 are the eight banks of a 128K machine.
    for (unsigned number = 3; number <= 10; ++number)
        pages.push_back({number, page_bytes(number)});
    // Steps from page header to page header and returns the decoded contents of the wanted page,
    // or an empty string if it is absent. Comparing contents leaves open whether a page was stored
    // raw or packed. It fits only files with the 54-byte extra header, whose pages begin at 86.
    auto page_after = [&](const std::string& output, unsigned number) {
        // every page written back loosely is unchanged; find the changed one
        size_t at = 86;
        while (at < output.size()) {
            // Without the casts a byte above 0x7F could turn negative and spoil the sum. Bytes 10
            // 40 give 16 + 256 * 64 = 16400, so the next page starts 16403 bytes on.
            unsigned length = static_cast<unsigned char>(output[at]) + 256u * static_cast<unsigned char>(output[at + 1]);
            size_t stored = length == 0xFFFF ? 16384 : length;
            std::string data = output.substr(at + 3, stored);
            if (static_cast<unsigned char>(output[at + 2]) == number)
                return length == 0xFFFF ? data : expand(data);
            at += 3 + stored;
        }
        return std::string();
    };
    // 128K, bank 3 (page 6) at 0xC000; bank 2 (page 5) at 0x8000
    std::string in = z80_versioned(54, 4, pages, 3);
    patch_result result = patch_z80(in, hex_record(0x8000, {1}) + hex_record(0xC000, {2}) + end_record());
    ASSERT_EQ(result.status, 0) << result.messages;
    EXPECT_TRUE(page_after(result.output, 5) == with(page_bytes(5), 0, "\x01"));
    EXPECT_TRUE(page_after(result.output, 6) == with(page_bytes(6), 0, "\x02"));
    EXPECT_TRUE(page_after(result.output, 3) == page_bytes(3));

    // bank 5 at 0xC000 shows page 8 twice: a record through either
    // address writes it, and through both the later (0xC000) wins
    in = z80_versioned(54, 4, pages, 5);
    const std::string old = page_bytes(8);
    // The addresses overlap in page 8: A1 A2 go to offsets 0 and 1, C2 C3 to offsets 1 and 2.
    // Offset 1 is written twice and keeps C2, so the page starts A1 C2 C3.
    const std::string hex = hex_record(0x4000, {0xA1, 0xA2}) + hex_record(0xC001, {0xC2, 0xC3}) + end_record();
    result = patch_z80(in, hex);
    ASSERT_EQ(result.status, 0) << result.messages;
    EXPECT_TRUE(page_after(result.output, 8) == with(old, 0, "\xA1\xC2\xC3"));
    // the later record wins even when it writes the old value back
    std::string unchanged_at_c000 = hex_record(0x4000, {0xA1}) + hex_record(0xC000, {static_cast<uint8_t>(old[0])}) +
                                    end_record();
    result = patch_z80(in, unchanged_at_c000);
    // A1 is overwritten by the old value, so the page ends as it began and the whole file must
    // match, packed bytes included.
    EXPECT_TRUE(result.output == in);
}

TEST(Z80, RecordsStayInMemory)
{
    const std::string p4 = page_bytes(4), p5 = page_bytes(5), p8 = page_bytes(8);
    const std::string in48 = z80_versioned(23, 0, {{4, p4}, {5, p5}, {8, p8}});
    // The 0x80 in the last argument turns the 48K machine into a 16K one, whose only RAM is page 8
    // at 0x4000 to 0x7FFF.
    const std::string in16 = z80_versioned(23, 0, {{8, p8}}, 0, 0x80);
    struct row {
        const char* name;
        std::string in, hex, messages;
    };
    // RAM starts at 0x4000, so a record at 0x3FFF is reported as lying before the current
    // position. After a byte at 0xFFFF the position is past memory, and a record at 0x0000 must
    // not wrap round to the start. The bad record keeps the nine characters up to the record type
    // and then has x where the first data digit belongs.
    const std::vector<row> rows = {
        {"a record in ROM", in48, hex_record(0x3FFF, {1}) + end_record(),
         "Line 1: Records out of sequence at 3fff > 4000\n"},
        {"a record past 0xFFFF", in48, hex_record(0xFFFF, {1, 2}) + end_record(),
         "Line 1: Record past the end of memory at ffff\n"},
        {"a record after one that ends at 0xFFFF", in48,
         hex_record(0xFFFF, {1}) + hex_record(0x0000, {2}) + end_record(),
         "Line 2: Record past the end of memory at 0\n"},
        {"a 16K machine ends at 0x7FFF", in16, hex_record(0x7FFF, {1, 2}) + end_record(),
         "Line 1: Record past the end of memory at 7fff\n"},
        {"a bad record", in48, hex_record(0x8000, {1}).substr(0, 9) + "x", "Funny hex letter x\n"},
    };
    for (const row& r : rows) {
        patch_result result = patch_z80(r.in, r.hex);
        // Malformed hex ends with status 2, a well-formed record at a wrong address with status 1.
        EXPECT_EQ(result.status, r.messages.find("Funny") == 0 ? 2 : 1) << r.name;
        EXPECT_EQ(result.messages, r.messages) << r.name;
        EXPECT_TRUE(result.output.empty()) << r.name << ": nothing is written after a stop";
    }
    patch_result small = patch_z80(in16, hex_record(0x7FFF, {9}) + end_record());
    EXPECT_EQ(small.status, 0);
    // 0x7FFF is accepted, offset 16383 and the last byte of the page, so the limit is neither too
    // early nor too late.
    EXPECT_TRUE(small.output == in16.substr(0, 55) + packed_page(8, compress(with(p8, 16383, "\x09"))));
}

// The 0x1FFD byte pages only the +2A and +3: on a 128K or a 48K machine
// it is kept as it is and not judged.
TEST(Z80, The1FFDByteCountsOnlyOnThePlus3)
{
    std::vector<z80_page_part> pages;
    for (unsigned number = 3; number <= 10; ++number)
        pages.push_back({number, page_bytes(number), true});
    for (unsigned machine : {4u, 0u}) {
        std::vector<z80_page_part> held = pages;
        if (machine == 0)
            held = {{4, page_bytes(4), true}, {5, page_bytes(5), true}, {8, page_bytes(8), true}};
        // The final 0x05 has its lowest bit set, which on a +3 or +2A selects the all-RAM paging
        // that is refused in the next test.
        const std::string in = z80_versioned(55, machine, held, 0, 0, 0x05);
        patch_result result = patch_z80(in, hex_record(0x8000, {0x42}) + end_record());
        ASSERT_EQ(result.status, 0) << machine << " " << result.messages;
        // bank 2 is the third page of the 128K file, the first of the 48K one
        std::string expected = in;
        // Pages start at 30 + 2 + 55 = 87, and the last 3 skips the page header. On the 128K
        // machine that is 87 + 2 * 16387 + 3 = 32864, on the 48K one 90.
        expected[87 + (machine == 4 ? 2 : 0) * (3 + 16384) + 3] = '\x42';
        EXPECT_TRUE(result.output == expected) << machine;
    }
}

TEST(Z80, BrokenAndUnsupportedSnapshotsStop)
{
    const std::string p4 = page_bytes(4), p5 = page_bytes(5), p8 = page_bytes(8);
    const std::vector<z80_page_part> pages = {{4, p4}, {5, p5}, {8, p8}};
    const std::string good = z80_versioned(23, 0, pages);
    // Version 1 stores RAM by address, so the pages go in the order 8, 4, 5 for 0x4000, 0x8000 and
    // 0xC000.
    const std::string ram = p8 + p4 + p5;
    const std::string bad = "Bad .Z80 file\n", early = "Premature EOF on .Z80 file\n",
                      unsupported = "Unsupported .Z80 file\n";
    // Pages 4 and 5 are intact and page 8 appears once, so the run with count 0 is the only reason
    // left to stop.
    std::string zero_run = z80_versioned(23, 0, {{4, p4}, {5, p5}}) + std::string{'\x04', '\x00', 8} + std::string("\xED\xED\x00\x01", 4);
    // The stated length of 3 covers the marker and the count but not the value. Page 9 is not
    // visible on a 48K machine, so this row also shows that hidden pages are decoded.
    std::string cut_run = z80_versioned(23, 0, pages) + std::string{'\x03', '\x00', 9} + "\xED\xED\x05";
    std::string short_page = z80_versioned(23, 0, pages) + std::string{'\x02', '\x00', 9} + "ab";
    std::string long_v1 = z80_version_1(ram, true, false);
    long_v1.insert(30, "\xED\xED\x05" "a");  // five bytes more than 48 KiB
    struct row {
        const char* name;
        std::string in;
        int status;
        std::string messages;
    };
    // Status 1 is for a snapshot of an unsupported kind or without the needed bank, status 3 for
    // damaged or short data. The cuts fall on chosen spots: 29 is one byte short of the base
    // header and 40 lies inside the extra one.
    const std::vector<row> rows = {
        {"an empty file", "", 3, early},
        {"a header cut short", good.substr(0, 29), 3, early},
        {"an extra header cut short", good.substr(0, 40), 3, early},
        {"version 1 raw cut short", z80_version_1(ram, false).substr(0, 30000), 3, early},
        {"version 1 compressed cut short", z80_version_1(ram, true, false).substr(0, 30000), 3, early},
        {"version 1 with a run marker cut short", z80_version_1(std::string(49152, 1), true).substr(0, 30) + "\xED\xED",
         3, early},
        {"version 1 decoding past 48 KiB", long_v1, 3, bad},
        {"version 1 raw with bytes after", z80_version_1(ram, false) + "x", 3, bad},
        {"version 1 compressed with other bytes after", z80_version_1(ram, true, false) + std::string("\0\xED\xED", 3), 3, bad},
        {"larger than 1 MiB", good + std::string(1 << 20, '\0'), 3, bad},
        {"an extra header of 30", z80_versioned(30, 0, pages), 1, unsupported},
        {"machine 2", z80_versioned(23, 2, pages), 1, unsupported},
        {"machine 5 in version 2", z80_versioned(23, 5, pages), 1, unsupported},
        {"machine 10", z80_versioned(54, 10, pages), 1, unsupported},
        {"the +3's all-RAM paging", z80_versioned(55, 7, pages, 0, 0, 1), 1, unsupported},
        {"the +2A's all-RAM paging", z80_versioned(55, 13, pages, 0, 0, 5), 1, unsupported},
        {"a bank missing where a record goes", z80_versioned(23, 0, {{5, p5}, {8, p8}}), 1,
         "Line 1: No bank 2 in this snapshot\n"},
        {"a page twice", z80_versioned(23, 0, {{4, p4}, {5, p5}, {4, p4}, {8, p8}}), 3, bad},
        {"a run of nothing", zero_run, 3, bad},
        {"a run cut short by its page's end", cut_run, 3, bad},
        {"a page of the wrong size", short_page, 3, bad},
        {"a page cut short by the file's end", good.substr(0, good.size() - 10), 3, early},
        {"a page header cut short", good + "\x05", 3, early},
    };
    for (const row& r : rows) {
        // The same record serves each row, and the missing-bank row depends on its address: 0x8000
        // is page 4 on a 48K machine, reported as bank 2.
        patch_result result = patch_z80(r.in, hex_record(0x8000, {1}) + end_record());
        EXPECT_EQ(result.status, r.status) << r.name;
        EXPECT_EQ(result.messages, r.messages) << r.name;
        // Output must be empty even when the fault lies in the last page, so nothing may be
        // written before the whole snapshot has been checked.
        EXPECT_TRUE(result.output.empty()) << r.name;
    }
    // machine 3 is 128K in version 2 and 48K in version 3; other pages
    // are checked and kept
    EXPECT_EQ(patch_z80(z80_versioned(54, 3, pages), end_record()).status, 0);
    // a 128K file holding banks 1, 2 and 5 only, as emulators save them:
    // the missing banks stay missing
    const std::string some_banks = z80_versioned(23, 3, pages);
    EXPECT_TRUE(patch_z80(some_banks, end_record()).output == some_banks);
    // With paging byte 0 the address 0xC000 shows bank 0, page 3, which this file lacks. A missing
    // bank is an error only once a record needs it.
    EXPECT_EQ(patch_z80(some_banks, hex_record(0xC000, {1}) + end_record()).messages,
              "Line 1: No bank 0 in this snapshot\n");
    // Page 0 lies outside the RAM that records can reach, yet it must be written back in its
    // place.
    const std::string with_rom = z80_versioned(23, 0, {{0, page_bytes(0)}, {4, p4}, {5, p5}, {8, p8}});
    EXPECT_TRUE(patch_z80(with_rom, end_record()).output == with_rom);
}
