// Tapes through the built binary: files and standard streams, and a tape
// written by a public assembler, checked by a public tape reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/hex_builder.h"
#include "support/run_binary.h"
#include "support/tape_builder.h"

using namespace test;

namespace {

// Sets the border colour from 0x8001, then eight bytes of data.
const std::string border_program =
    "\torg 0x8000\n"
    "start:\tld a,2\n"
    "\tout (0xFE),a\n"
    "\tret\n"
    "\tdefb 1,2,3,4,5,6,7,8\n"
    "\tend start\n";

}  // namespace

TEST(TapeEndToEnd, FilesAndStandardStreams)
{
    scratch_dir dir;
    const std::string head = tape_header(0, "run") + tape_block(0xFF, {1, 2, 3}) +
                             tape_header(3, "code", 4);
    std::string tail;
    for (unsigned i = 0; tail.size() < 300000; ++i)
        tail += tape_block(0xFF, counting(65000, static_cast<uint8_t>(i)));
    write_file(dir / "in.tap", head + tape_block(0xFF, {10, 20, 30, 40}) + tail);
    const std::string expected = head + tape_block(0xFF, {10, 21, 22, 40}) + tail;
    const std::string hex = hex_record(0x8001, {21, 22}) + end_record();
    write_file(dir / "p.hex", hex);
    const std::string listing = "Program: run       \nBytes:   code      \n";

    run_result named = run_mendle_binary(dir, {"-TAP", "in.tap", "out.tap", "p.hex"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, listing);
    EXPECT_TRUE(read_file(dir / "out.tap") == expected);

    run_options options;
    options.stdin_bytes = hex;
    options.stdin_from = stdin_kind::pipe;
    run_result streamed = run_mendle_binary(dir, {"in.tap", "-tap"}, options);
    EXPECT_EQ(streamed.status, 0);
    EXPECT_EQ(streamed.err, listing);
    EXPECT_TRUE(streamed.out == expected);
    EXPECT_TRUE(tape_checksums_valid(streamed.out));

    write_file(dir / "short.tap", tape_header(0, "run") + tape_block(0xFF, {1}));
    run_result short_tape = run_mendle_binary(dir, {"-tap", "short.tap", "out.tap", "p.hex"});
    EXPECT_EQ(short_tape.status, 3);
    EXPECT_EQ(short_tape.err, "Program: run       \nPremature EOF on .TAP file\n");
    EXPECT_TRUE(read_file(dir / "out.tap") == expected);  // the stopped run leaves it as it was
}

// pasmo writes a BASIC loader and the code block; tzxlist reads each
// block's checksum back and says PASS or FAIL.
TEST(TapeEndToEnd, PatchesATapeMadeByAnAssembler)
{
    if (std::string missing = missing_tools({"pasmo", "tzxlist"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian pasmo, fuse-emulator-utils)";
    scratch_dir dir;
    write_file(dir / "prog.asm", border_program);
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    ASSERT_EQ(std::system((in_dir + "pasmo --tapbas prog.asm prog.tap").c_str()), 0);
    const std::string tape = read_file(dir / "prog.tap");
    ASSERT_TRUE(tape_checksums_valid(tape));

    // border colour 5 instead of 2, and the last two bytes of data
    write_file(dir / "p.hex", hex_record(0x8001, {0x05}) + hex_record(0x800B, {0xAA, 0xBB}) + end_record());
    run_result result = run_mendle_binary(dir, {"-tap", "prog.tap", "new.tap", "p.hex"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "Program: loader    \nBytes:   prog.tap  \n");

    const std::string patched = read_file(dir / "new.tap");
    ASSERT_EQ(patched.size(), tape.size());
    // the code block: length word, flag, 13 bytes from 0x8000, checksum
    const size_t code_at = tape.size() - 17;
    std::string expected = tape;
    expected[code_at + 4] = 0x05;
    expected[code_at + 14] = static_cast<char>(0xAA);
    expected[code_at + 15] = static_cast<char>(0xBB);
    EXPECT_EQ(patched.substr(0, code_at + 16), expected.substr(0, code_at + 16));
    EXPECT_NE(patched.back(), tape.back());
    EXPECT_TRUE(tape_checksums_valid(patched));

    const std::string listing = command_output(in_dir + "tzxlist new.tap");
    EXPECT_EQ(count_of(listing, "(PASS)"), 4u) << listing;
    EXPECT_EQ(count_of(listing, "(FAIL)"), 0u) << listing;
}

// tapeconv turns pasmo's .tap into a .tzx; patched with -tzx it must read
// back clean in tzxlist, and convert back to the .tap patched with -tap.
TEST(TapeEndToEnd, PatchesATzxMadeByTapeconv)
{
    if (std::string missing = missing_tools({"pasmo", "tapeconv", "tzxlist"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian pasmo, fuse-emulator-utils)";
    scratch_dir dir;
    write_file(dir / "prog.asm", border_program);
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    ASSERT_EQ(std::system((in_dir + "pasmo --tapbas prog.asm prog.tap && tapeconv prog.tap prog.tzx").c_str()), 0);
    write_file(dir / "p.hex", hex_record(0x8001, {0x05}) + hex_record(0x800B, {0xAA, 0xBB}) + end_record());

    for (const char* kind : {"-tzx", "-tap"}) {  // -tap takes a .TZX file as one
        run_result result = run_mendle_binary(dir, {kind, "prog.tzx", "new.tzx", "p.hex"});
        ASSERT_EQ(result.status, 0) << kind << result.err;
        EXPECT_EQ(result.err, "Program: loader    \nBytes:   prog.tap  \n") << kind;
        const std::string listing = command_output(in_dir + "tzxlist new.tzx");
        EXPECT_EQ(count_of(listing, "(PASS)"), 4u) << listing;
        EXPECT_EQ(count_of(listing, "(FAIL)"), 0u) << listing;
    }
    const std::string tzx = read_file(dir / "prog.tzx"), patched = read_file(dir / "new.tzx");
    ASSERT_EQ(patched.size(), tzx.size());
    EXPECT_EQ(patched[tzx.size() - 13], 0x05);
    EXPECT_EQ(patched.substr(tzx.size() - 3, 2), "\xAA\xBB");

    ASSERT_EQ(run_mendle_binary(dir, {"-tap", "prog.tap", "new.tap", "p.hex"}).status, 0);
    ASSERT_EQ(std::system((in_dir + "tapeconv new.tzx back.tap").c_str()), 0);
    EXPECT_TRUE(read_file(dir / "back.tap") == read_file(dir / "new.tap"));
}

// A game in two code blocks, each made by pasmo: a two-block trainer from
// mendle-pok goes in with one -find run, and tzxlist and tapeconv read the
// tape back; mendle-diff makes the same patch back.
TEST(TapeEndToEnd, ATrainerOverTwoBlocks)
{
    if (std::string missing = missing_tools({"pasmo", "tapeconv", "tzxlist"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian pasmo, fuse-emulator-utils)";
    scratch_dir dir;
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    write_file(dir / "low.asm", "        org 0x6000\n        ld a, 3\n        ld (0x5C00), a\n        ret\n");
    write_file(dir / "high.asm", "        org 0xC000\nlives:  defb 3\n        defb 1, 2, 3\n");
    ASSERT_EQ(std::system((in_dir + "pasmo --tapbas low.asm low.tap && pasmo --tap high.asm high.tap && "
                                    "cat low.tap high.tap > game.tap && tapeconv game.tap game.tzx")
                              .c_str()),
              0);
    write_file(dir / "game.pok", "NLives and level\nM 8 24577 9 0\nZ 8 49152 255 0\nY\n");
    const std::string pok = MENDLE_POK_BINARY;
    ASSERT_EQ(std::system((in_dir + "'" + pok + "' -t1 game.pok cheat.hex").c_str()), 0);
    ASSERT_EQ(read_file(dir / "cheat.hex"), hex_record(0x6001, {9}) + hex_record(0xC000, {255}) + end_record());
    for (const char* kind : {"-tap", "-tzx"}) {
        std::string in = kind == std::string("-tap") ? "game.tap" : "game.tzx";
        std::string out = kind == std::string("-tap") ? "cheat.tap" : "cheat.tzx";
        run_result result = run_mendle_binary(dir, {kind, "-find", in, out, "cheat.hex"});
        ASSERT_EQ(result.status, 0) << kind << result.err;
        const std::string listing = command_output(in_dir + "tzxlist " + out);
        EXPECT_EQ(count_of(listing, "(FAIL)"), 0u) << listing;
        EXPECT_EQ(count_of(listing, "(PASS)"), 6u) << listing;
        // the patch back from the two tapes, and applied again
        run_result made = run_mendle_binary(dir, {kind, "-find", "-nocrc", in, out, "back.hex"}, [&] {
            run_options options;
            options.binary = MENDLE_DIFF_BINARY;
            return options;
        }());
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(read_file(dir / "back.hex"), read_file(dir / "cheat.hex"));
    }
    const std::string tap = read_file(dir / "cheat.tap");
    EXPECT_TRUE(tape_checksums_valid(tap));
    EXPECT_NE(tap, read_file(dir / "game.tap"));
    // both blocks changed where the pokes are, and nothing else
    const std::string game = read_file(dir / "game.tap");
    size_t differing = 0;
    for (size_t i = 0; i < game.size(); ++i)
        differing += game[i] != tap[i];
    EXPECT_EQ(differing, 4u);  // two bytes and two checksums
    ASSERT_EQ(std::system((in_dir + "tapeconv cheat.tzx back.tap").c_str()), 0);
    EXPECT_TRUE(read_file(dir / "back.tap") == tap);
}
