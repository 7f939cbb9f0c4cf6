// -list and several hex files through the built binary: listings of
// images made by real tools agree with what those tools say of them
// (tzxlist, cpmls, scl2trd), and a run of several patches that fails
// leaves the output as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "support/hex_builder.h"
#include "support/run_binary.h"
#include "support/trdos_builder.h"

using namespace test;

namespace {

// The second column of a listing's rows that name something in double
// quotes: the quoted words.
std::set<std::string> quoted_names(const std::string& listing)
{
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        size_t open = line.find('"');
        if (open != std::string::npos)
            names.insert(line.substr(open + 1, line.find('"', open + 1) - open - 1));
    }
    return names;
}

size_t line_count(const std::string& text)
{
    return count_of(text, "\n");
}

}  // namespace

TEST(ListEndToEnd, TapesAsTzxlistSeesThem)
{
    if (std::string missing = missing_tools({"pasmo", "tapeconv", "tzxlist"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian pasmo, fuse-emulator-utils)";
    scratch_dir dir;
    write_file(dir / "prog.asm", "\torg 0x8000\nstart:\tret\n\tdefb 1,2,3\n\tend start\n");
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    ASSERT_EQ(std::system((in_dir + "pasmo --tapbas prog.asm prog.tap && tapeconv prog.tap prog.tzx").c_str()), 0);
    for (const char* tape : {"prog.tap", "prog.tzx"}) {
        SCOPED_TRACE(tape);
        run_result result = run_mendle_binary(dir, {"-list", tape});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::string tools = command_output(in_dir + "tzxlist " + tape);
        EXPECT_EQ(line_count(result.out) - 1, count_of(tools, "--= Block #")) << result.out << tools;
        EXPECT_EQ(count_of(result.out, " good\n"), count_of(tools, "(PASS)")) << result.out;
        EXPECT_EQ(quoted_names(result.out), (std::set<std::string>{"loader", "prog.tap"})) << result.out;
        EXPECT_NE(tools.find("Program: \"loader    \""), std::string::npos) << tools;
        EXPECT_NE(tools.find("Bytes: \"prog.tap  \" CODE  32768, 4"), std::string::npos) << tools;
        EXPECT_NE(result.out.find("\"prog.tap\"    32768      4"), std::string::npos) << result.out;
    }
    // a cut tape: what comes before the fault, then the patch's message
    std::string tape = read_file(dir / "prog.tap");
    write_file(dir / "cut.tap", tape.substr(0, tape.size() - 2));
    run_result cut = run_mendle_binary(dir, {"-list", "cut.tap"});
    EXPECT_EQ(cut.status, 3);
    EXPECT_EQ(cut.err, "Premature EOF on .TAP file\n");
    EXPECT_EQ(line_count(cut.out), 4u) << cut.out;  // the columns and three whole blocks
    // -list takes the image alone
    run_result three = run_mendle_binary(dir, {"-list", "prog.tap", "out.tap", "p.hex"});
    EXPECT_EQ(three.status, 1);
    EXPECT_EQ(three.err.substr(0, 15), "Syntax: mendle ");
    EXPECT_FALSE(fs::exists(dir / "out.tap"));
}

TEST(ListEndToEnd, DisksAsCpmlsAndScl2trdSeeThem)
{
    if (std::string missing = missing_tools({"dskform", "cpmcp", "cpmls", "scl2trd"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian libdsk-utils, cpmtools, fuse-emulator-utils)";
    scratch_dir dir;
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    write_file(dir / "game.com", std::string(3000, 'g'));
    write_file(dir / "notes.txt", std::string(300, 'n'));
    ASSERT_EQ(std::system((in_dir + "dskform -type dsk -format pcw180 disk.dsk > /dev/null 2>&1 && cpmcp -f pcw -T dsk "
                                    "disk.dsk game.com notes.txt 0:")
                              .c_str()),
              0);
    run_result disk = run_mendle_binary(dir, {"-list", "disk.dsk"});
    ASSERT_EQ(disk.status, 0) << disk.err;
    EXPECT_EQ(disk.out.substr(0, disk.out.find('\n')), "Standard .DSK: 40 tracks, 1 side, +3/PCW format");
    std::string cpmls = command_output(in_dir + "cpmls -f pcw -T dsk disk.dsk");
    for (const char* name : {"game.com", "notes.txt"})
        EXPECT_NE(cpmls.find(name), std::string::npos) << cpmls;
    EXPECT_EQ(quoted_names(disk.out), (std::set<std::string>{"GAME.COM", "NOTES.TXT"})) << disk.out;
    EXPECT_NE(disk.out.find("\"GAME.COM\"        3072 none, a command file      256   3072 yes  0\n"),
              std::string::npos)
        << disk.out;

    write_file(dir / "game.scl", scl_image({{"boot", 'B', 10, 10, sectors_of(1, 0)},
                                            {"game", 'C', 0x8000, 300, sectors_of(2, 0)}}));
    ASSERT_EQ(std::system((in_dir + "scl2trd game.scl game.trd > /dev/null").c_str()), 0);
    run_result scl = run_mendle_binary(dir, {"-list", "game.scl"});
    run_result trd = run_mendle_binary(dir, {"-list", "game.trd"});
    ASSERT_EQ(scl.status, 0) << scl.err;
    ASSERT_EQ(trd.status, 0) << trd.err;
    // the same files, but for where a .TRD disk puts them
    auto up_to_sectors = [](const std::string& listing) {
        std::istringstream lines(listing.substr(listing.find('\n') + 1));
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            kept += line.substr(0, 41) + "\n";
        return kept;
    };
    EXPECT_EQ(up_to_sectors(scl.out), up_to_sectors(trd.out)) << scl.out << trd.out;
    EXPECT_NE(trd.out.find("\"game.C\"        32768    300       2     "), std::string::npos) << trd.out;
}

// Several hex files through the binary: a conflict leaves the named output
// as it was; -check takes them after the image.
TEST(ListEndToEnd, SeveralHexFilesThroughTheBinary)
{
    scratch_dir dir;
    write_file(dir / "in", "0123456789");
    write_file(dir / "out", "kept");
    write_file(dir / "a.hex", hex_record(0x8002, {'x'}) + end_record());
    write_file(dir / "b.hex", hex_record(0x8002, {'y'}) + end_record());
    write_file(dir / "c.hex", hex_record(0x8005, {'z'}) + end_record());
    run_result conflict = run_mendle_binary(dir, {"in", "out", "a.hex", "c.hex", "b.hex"});
    EXPECT_EQ(conflict.status, 1);
    EXPECT_EQ(conflict.err, "Patches a.hex and b.hex both write 8002, with 78 and 79\n");
    EXPECT_EQ(read_file(dir / "out"), "kept");

    run_result both = run_mendle_binary(dir, {"in", "out", "a.hex", "c.hex"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(read_file(dir / "out"), "01x34z6789");

    run_result check = run_mendle_binary(dir, {"-check", "in", "c.hex", "a.hex"});
    EXPECT_EQ(check.status, 4);
    EXPECT_EQ(check.out, "8002 32 78\n8005 35 7A\n");
    EXPECT_EQ(check.err, "");
}
