// mendle-diff through the built binaries: the exact cut of records, the
// round trip through mendle for every kind, every failure once, and the
// patch read by peers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_builder.h"
#include "support/run_binary.h"
#include "support/tzx_builder.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

// The range must lie inside text, because the iterators are not checked.
bytes slice(const std::string& text, size_t from, size_t count)
{
    return bytes(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(from + count));
}

// XOR with 0x5A changes a byte whatever it held, so the place is certain to differ.
bytes flipped_bytes(bytes data, size_t at)
{
    data[at] ^= 0x5A;
    return data;
}

// The records alone, as the peers here read them: srec_cat and intelhex
// take no text between records.
run_result run_diff(const scratch_dir& dir, std::vector<std::string> args, run_options options = {})
{
    options.binary = MENDLE_DIFF_BINARY;
    args.insert(args.begin(), "-nocrc");
    return run_mendle_binary(dir, args, options);
}

// i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern as it goes on. Bytes 65536 apart
// then differ by 5 or 6, so data placed in the wrong 64K does not match by chance.
std::string pattern(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return bytes;
}

// An offset given twice would flip its byte back.
std::string flipped(std::string bytes, const std::vector<size_t>& offsets)
{
    for (size_t at : offsets)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

// The patch mendle-diff makes, applied by mendle to the original, gives
// the modified image.
void expect_round_trip(const char* name, const std::vector<std::string>& options, const std::string& original,
                       const std::string& modified, const std::string& expected_output = "")
{
    SCOPED_TRACE(name);
    scratch_dir dir;
    write_file(dir / "a", original);
    write_file(dir / "b", modified);
    std::vector<std::string> args = options;
    // Both programs get the same options, as a patch fits only when both read the image and the
    // base address alike.
    args.insert(args.end(), {"a", "b", "p.hex"});
    run_result made = run_diff(dir, args);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    args = options;
    args.insert(args.end(), {"a", "c", "p.hex"});
    run_result applied = run_mendle_binary(dir, args);
    ASSERT_EQ(applied.status, 0) << applied.err;
    // An empty expected_output stands for the modified image. Comparing inside EXPECT_TRUE keeps
    // the bytes of large images out of the failure message.
    EXPECT_TRUE(read_file(dir / "c") == (expected_output.empty() ? modified : expected_output));
}

}  // namespace

TEST(DiffEndToEnd, CutsRecordsExactly)
{
    const std::string base = pattern(40, 1);
    struct row {
        const char* name;
        std::vector<std::string> options;
        std::string original, modified, hex;
    };
    const std::string big = pattern(70000, 2);
    // With -b0 an address equals its offset. Changes at 2 and 8 leave five equal bytes between
    // them and make one record of seven bytes; changes at 2 and 9 leave six and make two records.
    // An image that grows needs its last byte in a record even when it is zero, because that byte
    // fixes the length. Offset 65540 is address 4 of the next 64K, and a record that reaches
    // 0xFFFF has to come before it, if need be with an unchanged byte.
    const std::vector<row> rows = {
        {"no difference", {"-b0"}, base, base, end_record()},
        {"a gap of 5 is carried", {"-b0"}, base, flipped(base, {2, 8}),
         hex_record(2, slice(flipped(base, {2, 8}), 2, 7)) + end_record()},
        {"a gap of 6 is not", {"-b0"}, base, flipped(base, {2, 9}),
         hex_record(2, {static_cast<uint8_t>(base[2] ^ 0x5A)}) + hex_record(9, {static_cast<uint8_t>(base[9] ^ 0x5A)}) +
             end_record()},
        {"-l4 cuts at four bytes", {"-b0", "-l4"}, base, flipped(base, {0, 1, 2, 3, 4}),
         hex_record(0, slice(flipped(base, {0, 1, 2, 3}), 0, 4)) +
             hex_record(4, {static_cast<uint8_t>(base[4] ^ 0x5A)}) + end_record()},
        {"the default base, upper-case digits", {}, std::string(4, '\0'), std::string("\0\xAB\0\0", 4),
         ":01800100ABD3\n" + end_record()},
        {"grown with trailing zeros: the last byte is in a record", {"-b0"}, "ab", std::string("ab\0\0\0\0\0\0\0\0", 10),
         hex_record(9, {0}) + end_record()},
        {"grown, zeros in the gap need no record", {"-b0"}, "ab", std::string("abX\0\0\0\0\0\0\0\0Y", 12),
         hex_record(2, {'X'}) + hex_record(11, {'Y'}) + end_record()},
        {"the wrap is carried at 0xFFFF", {"-b0"}, big, flipped(big, {65534, 65540}),
         hex_record(0xFFFE, {static_cast<uint8_t>(big[65534] ^ 0x5A)}) +
             hex_record(0xFFFF, {static_cast<uint8_t>(big[65535])}) +
             hex_record(4, {static_cast<uint8_t>(big[65540] ^ 0x5A)}) + end_record()},
        {"a record ending at 0xFFFF carries itself", {"-b0"}, big, flipped(big, {65535, 65537}),
         hex_record(0xFFFF, {static_cast<uint8_t>(big[65535] ^ 0x5A)}) +
             hex_record(1, {static_cast<uint8_t>(big[65537] ^ 0x5A)}) + end_record()},
    };
    for (const row& r : rows) {
        scratch_dir dir;
        write_file(dir / "a", r.original);
        write_file(dir / "b", r.modified);
        std::vector<std::string> args = r.options;
        // With two names the patch goes to standard output, where its exact text is compared.
        args.insert(args.end(), {"a", "b"});
        run_result result = run_diff(dir, args);
        EXPECT_EQ(result.status, 0) << r.name << result.err;
        EXPECT_EQ(result.out, r.hex) << r.name;
        // The same images again with a named hex file, to show that mendle reads these cuts as
        // they are meant.
        expect_round_trip(r.name, r.options, r.original, r.modified);
    }
}

TEST(DiffEndToEnd, RoundTripsForEveryKind)
{
    const std::string image = pattern(300000, 3);
    // From 0x7F80 the first wrap comes at offset 0x8080 = 32896 and then one every 65536 bytes,
    // five in all. The changes lie before the first, after it, after the third and after the last.
    expect_round_trip("plain, across several wraps", {"-b7F80"}, image, flipped(image, {0, 100, 70000, 200000, 299999}));
    // 49179 bytes are a 27-byte header and 48K of RAM, so offset 27 is the first RAM byte, at
    // 0x4000.
    expect_round_trip("a snapshot", {"-sna"}, image.substr(0, 49179), flipped(image.substr(0, 49179), {27, 40000}));
    // The 300 zeros after the ! need no record, since mendle fills the gap up to the x with zeros.
    expect_round_trip("grown", {"-com"}, "CPM", "CPM!" + std::string(300, '\0') + "x");

    // .TAP: the code block, and past its checksum as mendle reaches it
    const bytes code = counting(40, 0x10);
    // A loader and its block come first, so the code block must be found by its header and not by
    // its place on the tape.
    const std::string head = tape_header(0, "loader", 3) + tape_block(0xFF, {1, 2, 3}) + tape_header(3, "code", 40);
    const std::string tap = head + tape_block(0xFF, code) + tape_block(0xFF, {9, 9});
    bytes new_code = code;
    // The first and the last byte of the block, to pin both ends of its address range.
    new_code[0] = 0xEE;
    new_code[39] = 0xDD;
    std::string tap_modified = head + tape_block(0xFF, new_code) + tape_block(0xFF, {9, 9});
    expect_round_trip("-tap", {"-tap"}, tap, tap_modified);
    std::string wrong_checksum = tap_modified;
    // Past head come 2 length bytes, the flag and 40 data bytes, so the checksum is at 2 + 41.
    wrong_checksum[head.size() + 2 + 41] ^= 1;  // mendle writes the right one
    // The difference in the checksum gives no failure and no record. The result is tap_modified,
    // with the checksum that fits the data.
    expect_round_trip("-tap, the modified checksum is not copied", {"-tap"}, tap, wrong_checksum, tap_modified);
    std::string after = tap_modified;
    // The second data byte of the last block; the very last byte is that block's checksum. It
    // keeps its old value here and in the result, so mendle corrects the code block's checksum and
    // leaves this one alone.
    after[after.size() - 2] = 7;  // in the next block: reached, addresses run across the checksum
    expect_round_trip("-tap, past the block", {"-tap"}, tap, after, after);

    // .TZX: only the code block's data bytes
    const std::string tzx_head = tzx_header(0, "loader", 3) + tzx_data({1, 2, 3}) + tzx_header(3, "code", 40);
    // The block after the code is the same in both files, because a .TZX patch cannot go past the
    // code block.
    expect_round_trip("-tzx", {"-tzx"}, tzx_file(tzx_head + tzx_data(code) + tzx_data({4})),
                      tzx_file(tzx_head + tzx_data(new_code) + tzx_data({4})));

    // -find: the block the first difference is in, at its own addresses
    const std::string screen = tape_header(3, "screen", 16, 0x4000) + tape_block(0xFF, counting(16));
    const std::string program = tape_header(3, "code", 40, 0x6000);
    // The screen block has a code header too but is equal in both images. The first difference is
    // in the block at 0x6000, so that is the one to choose and the base to use.
    expect_round_trip("-find -tap", {"-find", "-tap"}, head + screen + program + tape_block(0xFF, code),
                      head + screen + program + tape_block(0xFF, new_code));
    expect_round_trip("-find -tzx", {"-tzx", "-find"},
                      tzx_file(tzx_header(3, "screen", 16, 0x4000) + tzx_data(counting(16)) +
                               tzx_header(3, "code", 40, 0x6000) + tzx_data(code)),
                      tzx_file(tzx_header(3, "screen", 16, 0x4000) + tzx_data(counting(16)) +
                               tzx_header(3, "code", 40, 0x6000) + tzx_data(new_code)));

    // .Z80: the RAM; pages written the way mendle writes them come back whole
    const std::string p4 = page_bytes(4), p5 = std::string(16384, 'z'), p8 = page_bytes(8);
    // The pages are marked raw, page 5 included, although it is one byte repeated. The result is
    // compared with the whole file, so how a page is stored counts as well as what it holds.
    const std::string v3 = z80_versioned(54, 0, {{4, p4, true}, {5, p5, true}, {8, p8, true}});
    // The first and last byte of page 4 and one byte inside page 8; page 5 stays equal.
    const std::string v3_modified =
        z80_versioned(54, 0, {{4, flipped(p4, {0, 16383}), true}, {5, p5, true}, {8, flipped(p8, {77}), true}});
    expect_round_trip("-z80", {"-z80"}, v3, v3_modified);
    // Version 1 stores the RAM in address order: page 8 is 0x4000, page 4 is 0x8000 and page 5 is
    // 0xC000. Offset 49151 is the last byte of the 48K.
    const std::string ram = p8 + p4 + p5;
    expect_round_trip("-z80 version 1", {"-z80"}, z80_version_1(ram, false),
                      z80_version_1(flipped(ram, {1, 49151}), false));
}

TEST(DiffEndToEnd, Failures)
{
    const std::string usage = "Syntax: mendle-diff { options } original modified { hexfile }\n";
    const std::string image = pattern(100, 4);
    const std::string head = tape_header(3, "code", 4);
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::string original, modified;
        int status;
        std::string err_start;
    };
    const std::vector<row> rows = {
        {"one name", {"a"}, image, image, 1, usage},
        {"four names", {"a", "b", "p.hex", "x"}, image, image, 1, usage},
        {"-l0", {"-l0", "a", "b"}, image, image, 1, "Bad option -l0\n" + usage},
        {"-l256", {"-l256", "a", "b"}, image, image, 1, "Bad option -l256\n" + usage},
        {"-l16x", {"-l16x", "a", "b"}, image, image, 1, "Bad option -l16x\n" + usage},
        {"-l+16", {"-l+16", "a", "b"}, image, image, 1, "Bad option -l+16\n" + usage},
        {"-b without a number", {"-bZZZZ", "a", "b"}, image, image, 1, "Bad option -bZZZZ\n" + usage},
        {"a word that only starts as -b", {"a", "-bogus", "b"}, image, image, 1, "Bad option -bogus\n" + usage},
        {"-b with more after its digits", {"-B7F80h", "a", "b"}, image, image, 1, "Bad option -B7F80h\n" + usage},
        {"a bare -b", {"-b", "a", "b"}, image, image, 1, "Bad option -b\n" + usage},
        {"-check is mendle's alone", {"-check", "a", "b", "p.hex"}, image, image, 1, "Unknown option -check\n"},
        {"a long option", {"a", "b", "--ram"}, image, image, 1, "Unknown option --ram\n"},
        {"no original", {"missing", "b", "p.hex"}, image, image, 1, "missing: No such file or directory\n"},
        {"no modified", {"a", "missing", "p.hex"}, image, image, 1, "missing: No such file or directory\n"},
        {"a folder", {"a", ".", "p.hex"}, image, image, 1, ".: Is a directory\n"},
        {"the output is the original", {"a", "b", "a"}, image, image, 1, "a: output file is the same as the original file\n"},
        {"the output is the modified", {"a", "b", "b"}, image, image, 1, "b: output file is the same as the modified file\n"},
        {"shorter", {"a", "b", "p.hex"}, image, image.substr(0, 50), 1, "Modified image is shorter than the original\n"},
        {"a tape header differs", {"-tap", "a", "b", "p.hex"}, head + tape_block(0xFF, {1, 2, 3, 4}),
         tape_header(3, "cod3", 4) + tape_block(0xFF, {1, 2, 3, 4}), 1,
         "Images differ where no patch can reach, at offset 7\n"},
        {"a .TZX grown", {"-tzx", "a", "b", "p.hex"}, tzx_file(tzx_header(3, "c", 2) + tzx_data({1, 2})),
         tzx_file(tzx_header(3, "c", 2) + tzx_data({1, 2})) + "x", 1,
         "Images differ where no patch can reach, at offset 43\n"},
        {"a broken original", {"-tzx", "a", "b", "p.hex"}, "ZXTape?", tzx_file(""), 1, "Not a .TZX file\n"},
        {"a broken modified", {"-tzx", "a", "b", "p.hex"}, tzx_file(""), "ZXTape?!!!", 1, "Not a .TZX file\n"},
        {"-find and a difference before its range", {"-find", "-tap", "a", "b", "p.hex"},
         tape_header(3, "code", 2, 0x6000) + tape_block(0xFF, {1, 2, 3, 4}),
         tape_header(3, "code", 2, 0x6000) + tape_block(0xFF, {1, 2, 3, 5}), 1,
         "Images differ where no patch can reach, at offset 27\n"},
        {"-find and an earlier block whose range holds the address", {"-find", "-tap", "a", "b", "p.hex"},
         tape_header(3, "one", 40, 0x6000) + tape_block(0xFF, counting(40)) + tape_header(3, "two", 40, 0x6010) +
             tape_block(0xFF, counting(40, 7)),
         tape_header(3, "one", 40, 0x6000) + tape_block(0xFF, counting(40)) + tape_header(3, "two", 40, 0x6010) +
             tape_block(0xFF, flipped_bytes(counting(40, 7), 0)),
         1, "Images differ where no patch can reach, at offset 89\n"},
        {"a snapshot outside its RAM", {"-z80", "a", "b", "p.hex"},
         z80_versioned(23, 0, {{4, page_bytes(4)}, {5, page_bytes(5)}, {8, page_bytes(8)}, {0, page_bytes(0)}}),
         z80_versioned(23, 0, {{4, page_bytes(4)}, {5, page_bytes(5)}, {8, page_bytes(8)}, {0, page_bytes(1)}}), 1,
         "Snapshots differ outside the RAM a patch can reach\n"},
    };
    for (const row& r : rows) {
        scratch_dir dir;
        write_file(dir / "a", r.original);
        write_file(dir / "b", r.modified);
        run_result result = run_diff(dir, r.args);
        EXPECT_EQ(result.status, r.status) << r.name;
        EXPECT_EQ(result.err.substr(0, r.err_start.size()), r.err_start) << r.name;
        // no half patch: the hex file is not made, nor anything beside it
        EXPECT_FALSE(fs::exists(dir / "p.hex")) << r.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 5) << r.name;
        EXPECT_EQ(read_file(dir / "a"), r.original) << r.name;
    }

    scratch_dir dir;
    write_file(dir / "a", image);
    write_file(dir / "b", flipped(image, {3}));
    run_options options;
    run_result help = run_diff(dir, {"a", "--help"}, options);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, usage.size()), usage);
    run_result version = run_diff(dir, {"--version", "--help"}, options);
    EXPECT_EQ(version.out, "mendle-diff " MENDLE_VERSION "\n");
    options.stdout_path = (dir / "b").string();
    options.stdout_append = true;
    run_result same = run_diff(dir, {"a", "b"}, options);
    EXPECT_EQ(same.err, "standard output: output file is the same as the modified file\n");
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(run_diff(dir, {"a", "b", "/dev/full"}).err, "/dev/full: No space left on device\n");
        run_options full;
        full.stdout_path = "/dev/full";
        EXPECT_EQ(run_diff(dir, {"a", "b"}, full).err, "Error writing hex file.\n");
    }
    if (fs::exists("/proc/self/mem")) {
        EXPECT_EQ(run_diff(dir, {"/proc/self/mem", "b", "p.hex"}).err, "Error reading original file.\n");
        EXPECT_EQ(run_diff(dir, {"a", "/proc/self/mem", "p.hex"}).err, "Error reading modified file.\n");
        for (const auto& entry : fs::directory_iterator(dir.path))  // no temporary file left
            EXPECT_NE(entry.path().filename().string().substr(0, 8), ".mendle-");
    }
}

// The named hex file appears whole or not at all: a stopped run leaves it
// as it was, a finished one replaces it where its links lead.
TEST(DiffEndToEnd, TheHexFileIsReplacedWhole)
{
    scratch_dir dir;
    write_file(dir / "a", std::string(100, '\0'));
    write_file(dir / "b", "X" + std::string(49, '\0'));  // shorter: the diff stops after a record
    write_file(dir / "c", "X" + std::string(99, '\0'));
    write_file(dir / "old.hex", "as it was\n");
    fs::create_directory(dir / "sub");
    // The link points to a file that does not exist yet, so a run has to follow it to create the
    // target.
    fs::create_symlink("sub/real.hex", dir / "link.hex");
    // X is 0x58 and lands at the default base 0x8000: 01 + 80 + 00 + 00 + 58 = D9, whose
    // complement is 27.
    const std::string patch = ":018000005827\n:00000001FF\n";

    run_result stopped = run_diff(dir, {"a", "b", "old.hex"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(read_file(dir / "old.hex"), "as it was\n");
    EXPECT_EQ(run_diff(dir, {"a", "b", "link.hex"}).status, 1);
    // A failed run must not even create an empty file at the end of the link.
    EXPECT_FALSE(fs::exists(dir / "sub/real.hex"));

    EXPECT_EQ(run_diff(dir, {"a", "c", "old.hex"}).status, 0);
    EXPECT_EQ(read_file(dir / "old.hex"), patch);
    EXPECT_EQ(run_diff(dir, {"a", "c", "link.hex"}).status, 0);
    // Replacing the file by a rename onto the name itself would have turned the link into a plain
    // file.
    EXPECT_TRUE(fs::is_symlink(dir / "link.hex"));
    EXPECT_EQ(read_file(dir / "sub/real.hex"), patch);
    // a new file's mode, as the umask leaves it
    std::string command = "cd '" + dir.path.string() + "' && umask 027 && '" MENDLE_DIFF_BINARY "' a c new.hex";
    // Run through the shell because the umask has to be set for this one process. 0666 without the
    // bits of 027 is 0640, the mode expected below; a temporary file kept at 0600 would fail.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(fs::status(dir / "new.hex").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // nothing else is left beside them
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
    // Seven are this test's own: a, b, c, old.hex, link.hex, new.hex and sub. The other three
    // belong to the test support, as in the failures above.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 10);
}

// srec_cat and Python's intelhex read the patch and find the bytes where
// the modified image has them.
TEST(DiffEndToEnd, PeersReadThePatch)
{
    if (std::string missing = missing_tools({"srec_cat", "python3:intelhex"}); !missing.empty())
        GTEST_SKIP() << missing << " (Debian srecord, python3-intelhex)";
    scratch_dir dir;
    const std::string image = pattern(4000, 5);
    // The first and the last byte are both changed, so the patch spans the whole image and its
    // lowest and highest addresses can be tested.
    const std::string modified = flipped(image, {0, 1, 2, 100, 3999});
    write_file(dir / "a", image);
    write_file(dir / "b", modified);
    ASSERT_EQ(run_diff(dir, {"-b1000", "a", "b", "p.hex"}).status, 0);
    std::string in_dir = "cd '" + dir.path.string() + "' && ";
    // Subtracting 0x1000 turns addresses back into file offsets. The second command fails if
    // srec_cat wrote anything to standard error, so a mere warning about the patch counts as a
    // failure too.
    ASSERT_EQ(std::system((in_dir + "srec_cat p.hex -intel -offset -0x1000 -o c -binary 2> err && [ ! -s err ]")
                              .c_str()),
              0)
        << read_file(dir / "err");
    std::string seen = read_file(dir / "c");
    // The binary output runs up to the highest address in the patch, which is offset 3999.
    ASSERT_EQ(seen.size(), modified.size());
    // Only the changed places are compared, because the patch does not carry the bytes between its
    // records.
    for (size_t at : {0, 1, 2, 100, 3999})
        EXPECT_EQ(seen[at], modified[at]) << at;
    // Here every address the patch holds is compared with b, and the range must be exactly 0x1000
    // to 0x1000 + 3999. The script reports through its exit status.
    write_file(dir / "check.py",
               "import intelhex, sys\n"
               "ih = intelhex.IntelHex('p.hex')\n"
               "b = open('b', 'rb').read()\n"
               "bad = [a for a in ih.addresses() if ih[a] != b[a - 0x1000]]\n"
               "sys.exit(1 if bad or ih.minaddr() != 0x1000 or ih.maxaddr() != 0x1000 + 3999 else 0)\n");
    EXPECT_EQ(std::system((in_dir + python_having("intelhex") + " check.py").c_str()), 0);
}

// The "Made for" line through the binaries: written by default, and a
// patch for another release leaves a named output as it was.
TEST(DiffEndToEnd, AMadeForLineRefusesAnotherRelease)
{
    scratch_dir dir;
    write_file(dir / "a", "0123456789");
    write_file(dir / "b", "01x3456789");
    write_file(dir / "c", "012345678?");
    write_file(dir / "out", "kept");
    run_options diff;
    diff.binary = MENDLE_DIFF_BINARY;
    ASSERT_EQ(run_mendle_binary(dir, {"-b0", "a", "b", "p.hex"}, diff).status, 0);
    EXPECT_EQ(read_file(dir / "p.hex"),
              "Made for the image, 10 bytes, CRC-32 A684C7C6, patched 1ED919E3\n" + hex_record(2, {'x'}) + end_record());
    run_result other = run_mendle_binary(dir, {"-b0", "c", "out", "p.hex"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, "the image is not what this patch was made for (CRC-32 4FE762F3, made for A684C7C6)\n");
    EXPECT_EQ(read_file(dir / "out"), "kept");
    run_result checked = run_mendle_binary(dir, {"-check", "-b0", "b", "p.hex"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "");
    run_result forced = run_mendle_binary(dir, {"-nocrc", "-b0", "c", "out", "p.hex"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_file(dir / "out"), "01x345678?");
    ASSERT_EQ(run_mendle_binary(dir, {"-nocrc", "-b0", "a", "b", "q.hex"}, diff).status, 0);
    EXPECT_EQ(read_file(dir / "q.hex"), hex_record(2, {'x'}) + end_record());
}
