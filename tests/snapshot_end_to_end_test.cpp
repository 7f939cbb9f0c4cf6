// .Z80 snapshots through the built binary, made from our own .SNA images
// by snapconv and read back by snapconv and snapdump (Debian
// fuse-emulator-utils).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/hex_builder.h"
#include "support/run_binary.h"
#include "support/dsk_builder.h"
#include "support/trdos_builder.h"
#include "support/tape_builder.h"

using namespace test;

namespace {

// Runs the built mendle, mendle-diff and mendle-pok on snapshots, tapes and disks, and has tools
// from other projects make or read the files wherever they can. bank_bytes gives the known
// contents of a RAM bank and sna_image joins banks into a .SNA; a test converts or formats its
// input, patches it, reads it back and compares it with the same known bytes changed by hand.
// Files live in a scratch_dir, and the shell commands change into it first because they use bare
// names. Steps within a test build on files left by earlier steps, so their order matters. A test
// is skipped when its tools are missing.
std::string bank_bytes(unsigned bank)
{
    std::string data(16384, '\0');
    // The bank number shifts the pattern by 41, which gives the eight banks different first bytes
    // (bank 0 starts with 0, bank 5 with 205, bank 7 with 31), so a page written to the wrong bank
    // shows up. The middle 8192 bytes are zero in every bank.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i >= 4096 && i < 12288 ? 0 : (i * 13 + bank * 41) & 0xFF);  // runs to compress
    return data;
}

// A .SNA image: 27-byte header with SP at 0xFF00 (the stacked PC is in
// RAM there), then banks 5, 2 and the paged one; a 128K image adds PC,
// the paging byte and the other banks.
std::string sna_image(bool large, unsigned paged = 0)
{
    std::string header(27, '\0');
    // SP is stored low byte first. Address 0xFF00 is offset 0x3F00 of the bank at 0xC000, in the
    // patterned part, so a 48K image finds the bytes 0 and 13 there, a PC of 0x0D00.
    header[23] = 0x00;
    header[24] = static_cast<char>(0xFF);
    header[25] = 1;  // interrupt mode
    // A 48K image has bank 0 at 0xC000 whatever paged says. With paged 5 or 2 that bank is written
    // twice, here and in its fixed place.
    std::string image = header + bank_bytes(5) + bank_bytes(2) + bank_bytes(large ? paged : 0);
    if (!large)
        return image;
    // PC 0x8000, low byte first, then the paging byte and a zero byte. The braces build the string
    // from single characters, so the zeros do not end it.
    image += std::string{0x00, static_cast<char>(0x80), static_cast<char>(paged), 0};
    // Normally five banks are left to add; when paged is 5 or 2 there are six, which makes the
    // longer of the two .SNA lengths.
    for (unsigned bank = 0; bank < 8; ++bank)
        if (bank != 5 && bank != 2 && bank != paged)
            image += bank_bytes(bank);
    return image;
}

// The records alone: srec_cat and intelhex, which read these patches
// too, take no text between records.
run_result run_diff(const scratch_dir& dir, std::vector<std::string> args)
{
    run_options options;
    options.binary = MENDLE_DIFF_BINARY;
    args.insert(args.begin(), "-nocrc");
    return run_mendle_binary(dir, args, options);
}

}  // namespace

TEST(SnapshotEndToEnd, PatchesSnapshotsMadeBySnapconv)
{
    if (std::string missing = missing_tools({"snapconv", "snapdump"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian fuse-emulator-utils)";
    scratch_dir dir;
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    // records in three pages: 0x4000 (bank 5), 0x8000 (bank 2), 0xC000
    const std::string hex = hex_record(0x4000, {0xA1, 0xA2}) + hex_record(0x9000, {0xB1}) +
                            hex_record(0xC010, counting(32, 0x40)) + hex_record(0xFFFF, {0xCF}) + end_record();
    write_file(dir / "p.hex", hex);
    struct row {
        const char* name;
        bool large;
        unsigned paged;  // the bank at 0xC000
        const char* convert;
    };
    for (const row& r : {row{"48K compressed", false, 0, ""}, row{"48K raw", false, 0, "-n"},
                         row{"128K, bank 3 at 0xC000", true, 3, ""}, row{"128K raw", true, 6, "-n"}}) {
        SCOPED_TRACE(r.name);
        write_file(dir / "in.sna", sna_image(r.large, r.paged));
        // The dump is emptied for each row, or a page left by the row before could be taken for
        // one that snapdump failed to write.
        fs::remove_all(dir / "dump");
        fs::create_directories(dir / "dump");
        ASSERT_EQ(std::system((in_dir + "snapconv " + r.convert + " in.sna in.z80 2>/dev/null").c_str()), 0);
        run_result result = run_mendle_binary(dir, {"-z80", "in.z80", "out.z80", "p.hex"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // Only success is asked of this conversion; the contents are checked through the pages
        // that snapdump writes.
        EXPECT_EQ(std::system((in_dir + "snapconv out.z80 back.sna 2>/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((in_dir + "cd dump && snapdump -m ../out.z80 > listing").c_str()), 0);

        // The expected pages are worked out from the addresses: 0x9000 - 0x8000 is 0x1000 in bank
        // 2, 0xC010 is 0x10 and 0xFFFF is 0x3FFF in the paged bank.
        std::string bank5 = bank_bytes(5), bank2 = bank_bytes(2), paged = bank_bytes(r.paged);
        bank5.replace(0, 2, "\xA1\xA2");
        bank2[0x1000] = static_cast<char>(0xB1);
        std::string counted = as_string(counting(32, 0x40));
        paged.replace(0x10, 32, counted);
        paged[0x3FFF] = static_cast<char>(0xCF);
        EXPECT_TRUE(read_file(dir / "dump/out_ram_page_5.bin") == bank5);
        EXPECT_TRUE(read_file(dir / "dump/out_ram_page_2.bin") == bank2);
        EXPECT_TRUE(read_file(dir / ("dump/out_ram_page_" + std::to_string(r.paged) + ".bin")) == paged);
        // Banks outside the 64K view must come through a 128K file unchanged. A 48K file has no
        // such banks, so nothing is compared for it.
        for (unsigned bank : {0u, 1u, 4u, 7u}) {
            if (r.large && bank != r.paged) {
                EXPECT_TRUE(read_file(dir / ("dump/out_ram_page_" + std::to_string(bank) + ".bin")) ==
                            bank_bytes(bank)) << bank;
            }
        }
    }
}

// Every bank through the bank space: 128K snapshots of both .SNA lengths,
// as .SNA and as .Z80 made by snapconv, read back by snapdump; a bank
// patch made by srec_cat from a binary; mendle-diff's bank records read
// by srec_cat and Python's intelhex.
TEST(SnapshotEndToEnd, ReachesEveryBankOfA128KSnapshot)
{
    std::string missing = missing_tools({"snapconv", "snapdump", "srec_cat", "python3:intelhex"});
    if (!missing.empty())
        GTEST_SKIP() << missing << " (Debian fuse-emulator-utils, srecord, python3-intelhex)";
    scratch_dir dir;
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    // The type 4 records set the upper half of the addresses that follow. Bank n starts at
    // 0x100000 + n * 0x4000, so 0x104000 is the start of bank 1, 0x10C123 is 0x123 in bank 3,
    // 0x110001 is 1 in bank 4, 0x118002 is 2 in bank 6 and 0x11FFFF ends bank 7.
    const std::string hex = ":020000040010EA\n" + hex_record(0x4000, {0xB1}) + hex_record(0xC123, {0xB3}) +
                            ":020000040011E9\n" + hex_record(0x0001, {0xB4}) + hex_record(0x8002, {0xB6}) +
                            hex_record(0xFFFF, {0xB7}) + end_record();
    write_file(dir / "p.hex", hex);
    for (unsigned paged : {0u, 5u}) {
        SCOPED_TRACE(paged);
        const std::string sna = sna_image(true, paged);
        // Both lengths are 27 header bytes, three banks and 4 more bytes, then five other banks
        // (131103) or, with bank 5 stored twice, six (147487).
        ASSERT_EQ(sna.size(), paged == 5 ? 147487u : 131103u);
        write_file(dir / "in.sna", sna);
        ASSERT_EQ(std::system((in_dir + "snapconv in.sna in.z80 2>/dev/null").c_str()), 0);
        for (const char* kind : {"-sna", "-z80"}) {
            SCOPED_TRACE(kind);
            std::string in = kind == std::string("-sna") ? "in.sna" : "in.z80";
            std::string out = kind == std::string("-sna") ? "out.sna" : "out.z80";
            run_result result = run_mendle_binary(dir, {kind, in, out, "p.hex"});
            ASSERT_EQ(result.status, 0) << result.err;
            fs::remove_all(dir / "dump");
            fs::create_directories(dir / "dump");
            ASSERT_EQ(std::system((in_dir + "cd dump && snapdump -m ../" + out + " > listing 2>&1").c_str()), 0);
            // The listing also takes in snapdump's standard error, so a complaint in these words
            // would be found here.
            EXPECT_EQ(read_file(dir / "dump/listing").find("not identical"), std::string::npos);
            for (unsigned bank = 0; bank < 8; ++bank) {
                std::string expected = bank_bytes(bank);
                // Banks 0, 2 and 5 get no record and must equal their original bytes; the other
                // five differ in one byte each.
                if (bank == 1) expected[0] = static_cast<char>(0xB1);
                if (bank == 3) expected[0x0123] = static_cast<char>(0xB3);
                if (bank == 4) expected[0x0001] = static_cast<char>(0xB4);
                if (bank == 6) expected[0x0002] = static_cast<char>(0xB6);
                if (bank == 7) expected[0x3FFF] = static_cast<char>(0xB7);
                // snapdump names its pages after the snapshot without its extension, so both kinds
                // give the stem "out".
                std::string stem = out.substr(0, out.find('.'));
                EXPECT_TRUE(read_file(dir / ("dump/" + stem + "_ram_page_" + std::to_string(bank) + ".bin")) == expected)
                    << bank;
            }
        }
    }
    // a patch for bank 3 from a binary, by srec_cat's own type 4 records
    write_file(dir / "fix.bin", "\x01\x02\x03");
    ASSERT_EQ(std::system((in_dir + "srec_cat fix.bin -binary -offset 0x10C000 -o fix.hex -intel").c_str()), 0);
    // in.z80 is the one left by the last pass of the loop, with bank 5 paged in. Bank 3 is
    // therefore not visible at 0xC000 and can be reached only through its bank address, 0x10C000.
    run_result result = run_mendle_binary(dir, {"-z80", "in.z80", "fixed.z80", "fix.hex"});
    ASSERT_EQ(result.status, 0) << result.err;
    run_result made = run_diff(dir, {"-z80", "in.z80", "fixed.z80", "again.hex"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The same three bytes must come back as a bank record, with the type 4 record in front and
    // nothing for the 64K view.
    EXPECT_EQ(read_file(dir / "again.hex"), ":020000040010EA\n" + hex_record(0xC000, {1, 2, 3}) + end_record());
    // srec_cat can warn and still exit with 0, so its error output must be empty as well.
    EXPECT_EQ(std::system((in_dir + "srec_cat again.hex -intel -o /dev/null -intel 2> err && [ ! -s err ]").c_str()), 0);
    run_result banks_made = run_diff(dir, {"-z80", "in.z80", "out.z80", "banks.hex"});
    ASSERT_EQ(banks_made.status, 0) << banks_made.err;
    write_file(dir / "read.py", "import intelhex\nih = intelhex.IntelHex('banks.hex')\n"
                                "print(hex(ih[0x104000]), hex(ih[0x10C123]), hex(ih[0x11FFFF]))\n");
    EXPECT_EQ(std::system((in_dir + python_having("intelhex") + " read.py > read.out").c_str()), 0);
    EXPECT_EQ(read_file(dir / "read.out"), "0xb1 0xb3 0xb7\n");
}

// mendle-pok through the binaries: trainers into snapshots made by
// snapconv and read back by snapdump, a tape with -find, a .SNA, -undo
// giving the original back, and the patches read by srec_cat and intelhex.
TEST(SnapshotEndToEnd, TrainersBecomePatches)
{
    std::string missing = missing_tools({"snapconv", "snapdump", "srec_cat", "python3:intelhex"});
    if (!missing.empty())
        GTEST_SKIP() << missing << " (Debian fuse-emulator-utils, srecord, python3-intelhex)";
    scratch_dir dir;
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    const std::string pok_binary = MENDLE_POK_BINARY, mendle_binary = MENDLE_BINARY;
    // trainer 1 pokes where the machine sees it, 2 into bank 3, 3 gives originals
    const std::string bank5 = bank_bytes(5);
    // In the bank column 8 means no particular bank. The originals go through unsigned char
    // because a plain char can be negative: bank5[16] is 157 and could otherwise be written as
    // -99.
    const std::string pok = "NInfinite lives\nM 8 16384 201 0\nZ 8 49153 0 0\nNBank three\nZ 3 49159 66 0\n"
                            "NWith originals\nM 8 16400 1 " + std::to_string(static_cast<unsigned char>(bank5[16])) +
                            "\nZ 8 16401 2 " + std::to_string(static_cast<unsigned char>(bank5[17])) + "\nY\n";
    write_file(dir / "game.pok", pok);
    run_options listing;
    listing.binary = MENDLE_POK_BINARY;
    // Without a -t option the trainers are listed and the named output must not be created.
    run_result listed = run_mendle_binary(dir, {"game.pok", "untouched.hex"}, listing);
    EXPECT_EQ(listed.out, "1 Infinite lives\n2 Bank three\n3 With originals\n");
    EXPECT_FALSE(fs::exists(dir / "untouched.hex"));
    // Naming the POK file as its own output must be refused before it is opened for writing, so
    // its text is compared afterwards.
    run_result same = run_mendle_binary(dir, {"-t1", "game.pok", "game.pok"}, listing);
    EXPECT_EQ(same.err, "game.pok: output file is the same as the POK file\n");
    EXPECT_EQ(read_file(dir / "game.pok"), pok);

    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "128K" : "48K");
        write_file(dir / "game.sna", sna_image(large, 0));
        ASSERT_EQ(std::system((in_dir + "snapconv game.sna game.z80 2>/dev/null").c_str()), 0);
        // Trainer 2 pokes bank 3, which a 48K snapshot does not have, so it is used only for 128K.
        std::string trainers = large ? "-t1 -t2" : "-t1";
        ASSERT_EQ(std::system((in_dir + "'" + pok_binary + "' " + trainers + " game.pok | '" + mendle_binary +
                               "' -z80 game.z80 cheat.z80").c_str()), 0);
        fs::remove_all(dir / "dump");
        fs::create_directories(dir / "dump");
        ASSERT_EQ(std::system((in_dir + "cd dump && snapdump -m ../cheat.z80 > listing 2>&1").c_str()), 0);
        std::string new5 = read_file(dir / "dump/cheat_ram_page_5.bin"), new0 = read_file(dir / "dump/cheat_ram_page_0.bin");
        // Both bytes really change: bank 5 starts with 205 and byte 1 of bank 0 is 13 before the
        // poke.
        EXPECT_EQ(static_cast<unsigned char>(new5[0]), 201);
        EXPECT_EQ(static_cast<unsigned char>(new0[1]), 0);
        if (large) {
            EXPECT_EQ(read_file(dir / "dump/cheat_ram_page_3.bin")[7], 66);
        }
        // the same trainer on the .SNA itself
        ASSERT_EQ(std::system((in_dir + "'" + pok_binary + "' -t1 game.pok | '" + mendle_binary +
                               "' -sna game.sna cheat.sna").c_str()), 0);
        std::string sna = read_file(dir / "cheat.sna");
        // Byte 27 is the first after the .SNA header, which is address 0x4000 in bank 5.
        EXPECT_EQ(static_cast<unsigned char>(sna[27]), 201);
        // -undo of a trainer with originals gives the file back
        ASSERT_EQ(std::system((in_dir + "'" + pok_binary + "' -t3 game.pok | '" + mendle_binary +
                               "' -z80 game.z80 poked.z80 && '" + pok_binary + "' -t3 -undo game.pok undo.hex && '" +
                               mendle_binary + "' -z80 poked.z80 back.z80 undo.hex && cmp -s back.z80 game.z80 && "
                               "! cmp -s poked.z80 game.z80").c_str()), 0);
        // -check with the originals: the snapshot the trainer was made for
        // carries them, the poked one differs at each poke
        run_result made_for = run_mendle_binary(dir, {"-check", "-z80", "game.z80", "undo.hex"});
        EXPECT_EQ(made_for.status, 0);
        EXPECT_EQ(made_for.out, "");
        run_result poked = run_mendle_binary(dir, {"-check", "-z80", "poked.z80", "undo.hex"});
        EXPECT_EQ(poked.status, 4);
        // One line is expected for each of the trainer's two pokes, 16400 and 16401.
        EXPECT_EQ(std::count(poked.out.begin(), poked.out.end(), '\n'), 2);
    }
    // a poke without a bank through a tape, at the address its header gives
    const std::string tape = tape_header(3, "code", 8, 0x8000) + tape_block(0xFF, counting(8));
    write_file(dir / "game.tap", tape);
    write_file(dir / "tape.pok", "NTape\nZ 8 32770 99 0\n");
    ASSERT_EQ(std::system((in_dir + "'" + pok_binary + "' -t1 tape.pok | '" + mendle_binary +
                           "' -tap -find game.tap cheat.tap 2>/dev/null").c_str()), 0);
    // Address 32770 less the start 32768 is offset 2. The expected tape is built afresh from the
    // changed bytes, so the block's checksum has to be brought up to date too.
    bytes code = counting(8);
    code[2] = 99;
    EXPECT_EQ(read_file(dir / "cheat.tap"), tape_header(3, "code", 8, 0x8000) + tape_block(0xFF, code));
    // other readers take the patches
    ASSERT_EQ(std::system((in_dir + "'" + pok_binary + "' -t1 -t2 game.pok both.hex").c_str()), 0);
    EXPECT_EQ(std::system((in_dir + "srec_cat both.hex -intel -o /dev/null -intel 2> err && [ ! -s err ]").c_str()), 0);
    // Address 49159 is offset 7 in its page, so the poke into bank 3 is read at 0x10C007, while
    // the pokes without a bank keep their 16-bit addresses.
    write_file(dir / "read.py", "import intelhex\nih = intelhex.IntelHex('both.hex')\n"
                                "print(ih[16384], ih[49153], ih[0x10C007])\n");
    EXPECT_EQ(std::system((in_dir + python_having("intelhex") + " read.py > read.out").c_str()), 0);
    EXPECT_EQ(read_file(dir / "read.out"), "201 0 66\n");
}

// .SZX files written by snapconv (compressed by default, raw with -n),
// patched in shown and bank-space pages and read back by snapdump; every
// other chunk kept byte for byte; a page changed and changed back comes
// back as snapconv wrote it.
TEST(SnapshotEndToEnd, PatchesSzxMadeBySnapconv)
{
    if (std::string missing = missing_tools({"snapconv", "snapdump"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian fuse-emulator-utils)";
    // Asks the binary itself whether it can read .SZX. The file need not exist, since only this
    // exact message leads to a skip.
    if (run_mendle_binary(scratch_dir{}, {"-szx", "/nonexistent"}).err == "This build has no .SZX support\n")
        GTEST_SKIP() << "built without zlib";
    scratch_dir dir;
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    for (bool large : {false, true}) {
        for (const char* convert : {"", "-n"}) {
            SCOPED_TRACE(std::string(large ? "128K " : "48K ") + convert);
            std::string sna = sna_image(large, 0);
            if (large) {  // bank 7 does not compress: a default file holds it raw
                std::string noise(16384, '\0');
                // A xorshift generator with a fixed seed gives the same noise on every run. The
                // seed must not be 0, or every byte would be 0 and the bank would compress.
                uint32_t state = 12345;
                for (char& byte : noise) {
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    byte = static_cast<char>(state >> 24);
                }
                // With bank 0 paged in, the banks added at the end are 1, 3, 4, 6 and 7, so the
                // last 16384 bytes are bank 7.
                sna.replace(sna.size() - 16384, 16384, noise);
            }
            write_file(dir / "in.sna", sna);
            ASSERT_EQ(std::system((in_dir + "snapconv " + convert + " in.sna in.szx 2>/dev/null").c_str()), 0);
            std::string hex = hex_record(0x4000, {0xA5}) + hex_record(0xC000, {0xC0});
            if (large) {
                // The type 4 record must follow the two 64K records, because it moves every
                // address after it: 0xC001 then means 0x11C001, byte 1 of bank 7.
                hex += ":020000040011E9\n" + hex_record(0xC001, {0xB7});
            }
            hex += end_record();
            write_file(dir / "p.hex", hex);
            run_result result = run_mendle_binary(dir, {"-szx", "in.szx", "out.szx", "p.hex"});
            ASSERT_EQ(result.status, 0) << result.err;
            fs::remove_all(dir / "dump");
            fs::create_directories(dir / "dump");
            ASSERT_EQ(std::system((in_dir + "cd dump && snapdump -m ../out.szx > listing 2>&1").c_str()), 0);
            // After the 27-byte header come bank 5, bank 2 and bank 0, so bank 0 starts at 27 +
            // 32768.
            std::string bank5 = sna.substr(27, 16384), bank0 = sna.substr(27 + 32768, 16384);
            bank5[0] = static_cast<char>(0xA5);
            bank0[0] = static_cast<char>(0xC0);
            EXPECT_TRUE(read_file(dir / "dump/out_ram_page_5.bin") == bank5);
            EXPECT_TRUE(read_file(dir / "dump/out_ram_page_0.bin") == bank0);
            EXPECT_TRUE(read_file(dir / "dump/out_ram_page_2.bin") == sna.substr(27 + 16384, 16384));
            if (large) {
                std::string bank7 = sna.substr(sna.size() - 16384);
                bank7[1] = static_cast<char>(0xB7);
                EXPECT_TRUE(read_file(dir / "dump/out_ram_page_7.bin") == bank7);
            }
            // a second run puts the old bytes back: the file snapconv wrote
            run_result made = run_diff(dir, {"-szx", "out.szx", "in.szx", "back.hex"});
            ASSERT_EQ(made.status, 0) << made.err;
            ASSERT_EQ(run_mendle_binary(dir, {"-szx", "out.szx", "back.szx", "back.hex"}).status, 0);
            EXPECT_TRUE(read_file(dir / "back.szx") == read_file(dir / "in.szx"));
        }
    }
}

// A TR-DOS archive made by our own builder: scl2trd turns the patched
// .SCL into the .TRD that the same patch makes of scl2trd's own disk; the
// archive's sum is right; a trainer from mendle-pok goes in; mendle-diff
// makes the patch back.
TEST(SnapshotEndToEnd, PatchesTrdosDisks)
{
    if (std::string missing = missing_tools({"scl2trd"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian fuse-emulator-utils)";
    scratch_dir dir;
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    const std::vector<trdos_part> parts = {{"boot", 'B', 10, 10, sectors_of(1, 0)},
                                           {"game", 'C', 0x6000, 4000, sectors_of(16, 0x10)},
                                           {"more", 'C', 0xC000, 300, sectors_of(2, 0x70)}};
    write_file(dir / "game.scl", scl_image(parts));
    write_file(dir / "game.pok", "NLives\nM 8 28416 0 0\nZ 8 49153 201 0\nY\n");
    const std::string pok = MENDLE_POK_BINARY;
    ASSERT_EQ(std::system((in_dir + "'" + pok + "' -t1 game.pok cheat.hex && scl2trd game.scl game.trd").c_str()), 0);
    run_result scl = run_mendle_binary(dir, {"-scl", "game.scl", "cheat.scl", "cheat.hex"});
    ASSERT_EQ(scl.status, 0) << scl.err;
    EXPECT_EQ(scl.err, "File:    game.C 24576,4000\nFile:    more.C 49152,300\n");
    run_result trd = run_mendle_binary(dir, {"-trd", "game.trd", "cheat.trd", "cheat.hex"});
    ASSERT_EQ(trd.status, 0) << trd.err;
    ASSERT_EQ(std::system((in_dir + "scl2trd cheat.scl from_scl.trd").c_str()), 0);
    EXPECT_TRUE(read_file(dir / "from_scl.trd") == read_file(dir / "cheat.trd"));
    const std::string cheat = read_file(dir / "cheat.scl");
    EXPECT_EQ(cheat.substr(cheat.size() - 4), scl_sum(cheat.substr(0, cheat.size() - 4)));
    EXPECT_NE(cheat, read_file(dir / "game.scl"));
    for (const char* kind : {"-scl", "-trd"}) {
        std::string ext = std::string(kind).substr(1);
        run_options options;
        options.binary = MENDLE_DIFF_BINARY;
        run_result made = run_mendle_binary(dir, {"-nocrc", kind, "game." + ext, "cheat." + ext, "back.hex"}, options);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(read_file(dir / "back.hex"), read_file(dir / "cheat.hex")) << kind;
    }
}


// Disks formatted by dskform in three formats, files written by cpmcp
// (a spacer written and erased first, so that blocks scatter), patched by
// mendle and read back by cpmcp; the same after dsktrans to an extended
// image; a trainer from mendle-pok into a +3DOS file; mendle-diff's
// patch back.
TEST(SnapshotEndToEnd, PatchesDsksMadeByDskform)
{
    if (std::string missing = missing_tools({"dskform", "dsktrans", "cpmcp", "cpmrm"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian libdsk-utils, cpmtools)";
    std::string program(5000, '\0'), code(3000, '\0');
    for (size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<char>(i * 7 + i / 300);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<char>(i * 13 + 1);
    const std::string patch = hex_record(0x0200, {1, 2, 3}) + hex_record(0x1300, {4}) + end_record();
    std::string patched_program = program;
    patched_program.replace(0x100, 3, "\x01\x02\x03");
    patched_program[0x1200] = 4;
    struct row {
        const char* libdsk, *cpmtools;
    };
    for (const row& r : {row{"pcw180", "pcw"}, row{"cpcdata", "cpcdata"}, row{"cpcsys", "cpcsys"}}) {
        SCOPED_TRACE(r.libdsk);
        scratch_dir dir;
        std::string in_dir = "cd '" + dir.path.string() + "' && ";
        std::string cpm = std::string(" -f ") + r.cpmtools + " -T dsk ";
        std::string ecpm = std::string(" -f ") + r.cpmtools + " -T edsk ";
        write_file(dir / "spacer.bin", std::string(3000, 'S'));
        write_file(dir / "game.com", program);
        write_file(dir / "p.hex", patch);
        ASSERT_EQ(std::system((in_dir + "dskform -type dsk -format " + r.libdsk + " disk.dsk > /dev/null 2>&1 && cpmcp" + cpm +
                               "disk.dsk spacer.bin 0:SPACER.BIN && cpmcp" + cpm + "disk.dsk game.com 0:GAME.COM && cpmrm" +
                               cpm + "disk.dsk 0:SPACER.BIN && dsktrans -otype edsk disk.dsk ext.dsk > /dev/null 2>&1")
                                  .c_str()),
                  0);
        for (const char* image : {"disk.dsk", "ext.dsk"}) {
            run_result result = run_mendle_binary(dir, {"-dsk", image, "new.dsk", "p.hex"});
            ASSERT_EQ(result.status, 0) << image << " " << result.err;
            EXPECT_EQ(result.err, "File:    GAME.COM 256,5120\n");
            std::string read_back = std::string(image) == "ext.dsk" ? ecpm : cpm;
            ASSERT_EQ(std::system((in_dir + "rm -f back.com && cpmcp" + read_back + "new.dsk 0:GAME.COM back.com").c_str()),
                      0);
            EXPECT_TRUE(read_file(dir / "back.com").substr(0, program.size()) == patched_program) << image;
            run_options options;
            options.binary = MENDLE_DIFF_BINARY;
            run_result made = run_mendle_binary(dir, {"-nocrc", "-dsk", image, "new.dsk", "back.hex"}, options);
            ASSERT_EQ(made.status, 0) << made.err;
            EXPECT_EQ(read_file(dir / "back.hex"), patch) << image;
        }
        if (std::string(r.libdsk) != "pcw180")
            continue;
        // a +3 game's CODE file, poked by a trainer
        write_file(dir / "game.bin", plus3dos_header(0x8000, 3000) + code);
        write_file(dir / "game.pok", "NLives\nM 8 32769 0 0\nZ 8 34000 201 0\nY\n");
        const std::string pok = MENDLE_POK_BINARY;
        ASSERT_EQ(std::system((in_dir + "cpmcp" + cpm + "disk.dsk game.bin 0:GAME.BIN && '" + pok +
                               "' -t1 game.pok cheat.hex").c_str()),
                  0);
        run_result cheat = run_mendle_binary(dir, {"-dsk", "disk.dsk", "cheat.dsk", "cheat.hex"});
        ASSERT_EQ(cheat.status, 0) << cheat.err;
        EXPECT_EQ(cheat.err, "File:    GAME.BIN 32768,3000\n");
        ASSERT_EQ(std::system((in_dir + "cpmcp" + cpm + "cheat.dsk 0:GAME.BIN cheat.bin").c_str()), 0);
        std::string expected = plus3dos_header(0x8000, 3000) + code;
        expected[128 + 1] = 0;
        expected[128 + 34000 - 32768] = static_cast<char>(201);
        EXPECT_TRUE(read_file(dir / "cheat.bin").substr(0, expected.size()) == expected);
    }
}
