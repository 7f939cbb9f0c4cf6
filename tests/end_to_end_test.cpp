// The built binary on real files, pipes and standard streams: one row a
// case, comparing standard output, standard error, status and files.
#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/dsk_builder.h"
#include "support/hex_builder.h"
#include "support/run_binary.h"
#include "support/tape_builder.h"
#include "support/trdos_builder.h"
#include "support/tzx_builder.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

// Runs the built programs as child processes and compares their exact output, error text, exit
// status and files left behind. Most tests are tables of rows: check_case lays out the files of
// one row in a new scratch folder, runs the binary there and compares the results. Tests that need
// links, device files, another program or very large images build their own run_options and call
// run_mendle_binary directly. The shared constants image, patch and patched belong together, so a
// change to one of them must be carried through to the others and to the literal texts in the
// rows.
const std::string usage_text =
    "Syntax: mendle { options } inputfile { outputfile { hexfile })\n"
    "\nOptions are:\n"
    " -com:   File being patched is a CP/M COMmand file\n"
    " -sna:   File being patched is a Spectrum snapshot\n"
    " -tap:   File being patched is a Spectrum .TAP tapefile\n"
    " -bnnnn: Set base address of file being patched.\n"
    "         eg: -b7F80 for a file that loads at 7F80h\n"
    "\nExample:\n"
    "mendle -sna jetset.sna jetmono.sna < mono.hex\n"
    "\nIf outfile and hexfile are missing, stdout and stdin\n"
    "(respectively) will be used.";

const std::string newer_options =
    "\nNewer options:\n"
    " -tzx:      File being patched is a Spectrum .TZX tapefile\n"
    " -z80:      File being patched is a Spectrum .Z80 snapshot, patched\n"
    "            at the addresses of its RAM (from 4000h)\n"
    " -szx:      File being patched is a Spectrum .SZX snapshot\n"
    " -trd:      File being patched is a TR-DOS .TRD disk image\n"
    " -scl:      File being patched is a TR-DOS .SCL archive\n"
    " -dsk:      File being patched is a +3, CPC or PCW .DSK disk image\n"
    " -find:     Patch each tape block that loads a record's address,\n"
    "            at the addresses its header gives (on a disk, each\n"
    "            file always is)\n"
    " -file:NAME: Patch the tape block behind the header named NAME,\n"
    "            or the disk file NAME, at the addresses it loads at\n"
    " -check:    List the bytes the patch would change (address, image,\n"
    "            patch); write no image. Status 0: none, 4: some\n"
    " -nocrc:    Apply the records without the checks of the patch's\n"
    "            \"Made for\" lines (the release it was made for)\n"
    " -list:     Show what the image holds, one line a part (tape blocks,\n"
    "            snapshot banks, disk files); no outputfile, no hexfile\n"
    " --help:    Show this text\n"
    " --version: Show the version\n"
    "\nMore hexfiles may follow the first (with -check, the inputfile):\n"
    "all are applied as one patch, and two that write one byte with\n"
    "different values stop the run before anything is written.\n";

using file_map = std::map<std::string, std::string>;  // a name ending in / is a folder; "-> x" a link to x
using expected_files = std::map<std::string, std::optional<std::string>>;  // nullopt: absent

// One row of a table. The rows are filled by position, so a new field belongs at the end with a
// default, as stdin_from has; otherwise the existing rows would shift.
struct e2e_case {
    const char* name;
    std::vector<std::string> args;
    // Written before the run in the sorted order of the map, so a folder such as "sub/" comes
    // before a file whose name starts with it.
    file_map files;
    std::string stdin_bytes;
    int status;
    std::string out;
    std::string err;
    // Only the files named here are looked at; any other file the run leaves behind goes
    // unnoticed. An empty string expects empty content, while nullopt expects that there is no
    // such file.
    expected_files after;
    stdin_kind stdin_from = stdin_kind::file;
};

void check_case(const e2e_case& c)
{
    scratch_dir dir;
    for (const auto& [name, bytes] : c.files) {
        if (name.back() == '/')
            fs::create_directories(dir / name);
        else if (bytes.substr(0, 3) == "-> ")
            fs::create_symlink(bytes.substr(3), dir / name);
        else
            write_file(dir / name, bytes);
    }
    run_options options;
    options.stdin_bytes = c.stdin_bytes;
    options.stdin_from = c.stdin_from;
    run_result result = run_mendle_binary(dir, c.args, options);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    for (const auto& [name, bytes] : c.after) {
        if (!bytes)
            EXPECT_FALSE(fs::exists(dir / name)) << c.name << ": " << name;
        else
            EXPECT_EQ(read_file(dir / name), *bytes) << c.name << ": " << name;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path))  // no temporary file left behind
        EXPECT_NE(entry.path().filename().string().substr(0, 8), ".mendle-") << c.name;
}

// Ten different digits, so a byte that is lost or moved shows at once.
const std::string image = "0123456789";
// With the default base of 8000h, address 8002h is offset 2: the digits 2 and 3 become x and y,
// which gives the patched text below.
const std::string patch = hex_record(0x8002, {'x', 'y'}) + end_record();
const std::string patched = "01xy456789";

}  // namespace

TEST(EndToEnd, CommandLineAndStreams)
{
    std::string snapshot = std::string(27, 'h') + "ABCD";
    std::string com = "CPM!";
    const std::vector<e2e_case> cases = {
        {"no arguments", {}, {}, "", 1, "", usage_text, {}},
        {"options but no input", {"-sna", "-b100"}, {}, "", 1, "", usage_text, {}},
        {"a hex file of several missing: before the output is made", {"in", "out", "p.hex", "more"},
         {{"in", image}, {"p.hex", patch}}, "", 1, "", "more: No such file or directory\n", {{"out", std::nullopt}}},
        {"input only: hex on standard input, image on standard output", {"in"}, {{"in", image}},
         patch, 0, patched, "", {}},
        {"hex through a pipe", {"in"}, {{"in", image}}, patch, 0, patched, "", {}, stdin_kind::pipe},
        {"a snapshot, as in the usage example", {"-sna", "in.sna", "out.sna"}, {{"in.sna", snapshot}},
         hex_record(0x4001, {'b'}) + end_record(), 0, "", "",
         {{"out.sna", std::string(27, 'h') + "AbCD"}, {"in.sna", snapshot}}},
        {"a command file with a named hex file", {"in.com", "-COM", "out.com", "p.hex"},
         {{"in.com", com}, {"p.hex", hex_record(0x0103, {'?'}) + end_record()}}, "", 0, "", "",
         {{"out.com", "CPM?"}}},
        {"an existing output is replaced", {"in", "out"}, {{"in", image}, {"out", std::string(50, 'o')}},
         patch, 0, "", "", {{"out", patched}}},
        {"a fatal stop on standard output too", {"in"}, {{"in", image}}, hex_record(0x8001, {'z'}), 1,
         "0z", "Premature EOF; colon missing\n", {}},
        {"--help anywhere: the usage and the newer options on standard output", {"in", "out", "--help"},
         {{"in", image}}, patch, 0, usage_text + "\n" + newer_options, "", {{"out", std::nullopt}}},
        {"--version", {"-tap", "--version", "x", "y", "z", "w"}, {}, "", 0, "mendle " MENDLE_VERSION "\n", "", {}},
        {"the first of them wins", {"--version", "--help"}, {}, "", 0, "mendle " MENDLE_VERSION "\n", "", {}},
        {"only the exact words", {"-help", "--HELP", "--help=1"}, {}, "", 1, "", "Unknown option --HELP\n", {}},
        {"a long option that is none stops before anything is opened", {"-z80", "--check", "game.z80", "lives.hex"},
         {{"game.z80", "not read"}, {"lives.hex", patch}}, "", 1, "", "Unknown option --check\n",
         {{"lives.hex", patch}}},
        {"an unknown word with one dash is passed over, as always", {"-snap", "in", "out"}, {{"in", image}}, patch, 0,
         "", "", {{"out", patched}}},
    };
    for (const e2e_case& c : cases)
        check_case(c);
}

// A run that stops leaves a named output exactly as it found it: not
// made, not emptied, through a link too; nothing else is left beside it.
// A device is written as the run goes.
TEST(EndToEnd, AFailedRunLeavesTheOutputAsItWas)
{
    const std::string bad_record = ":028002007879FF\n";
    const std::string kept = "keep me";
    const std::vector<e2e_case> cases = {
        {"a bad record, no output yet", {"in", "out"}, {{"in", image}}, bad_record, 2, "", "Line 1: Checksum error",
         {{"out", std::nullopt}}},
        {"a bad record, an output there", {"in", "out"}, {{"in", image}, {"out", kept}}, bad_record, 2, "",
         "Line 1: Checksum error", {{"out", kept}}},
        {"the hex text ends early", {"in", "out"}, {{"in", image}, {"out", kept}}, hex_record(0x8001, {'z'}), 1, "",
         "Premature EOF; colon missing\n", {{"out", kept}}},
        {"the output name forgotten: the hex file named as the output", {"-dsk", "in", "p.hex"},
         {{"in", image}, {"p.hex", patch}}, "", 1, "", "Not a .DSK file\n", {{"p.hex", patch}}},
        {"an image of another kind", {"-dsk", "in", "out"}, {{"in", image}, {"out", kept}}, patch, 1, "",
         "Not a .DSK file\n", {{"out", kept}}},
        {"a missing hex file", {"in", "out", "missing.hex"}, {{"in", image}, {"out", kept}}, "", 1, "",
         "missing.hex: No such file or directory\n", {{"out", kept}}},
        {"through a symbolic link", {"in", "link"}, {{"in", image}, {"sub/", ""}, {"sub/real", kept}, {"link", "-> sub/real"}}, bad_record, 2,
         "", "Line 1: Checksum error", {{"sub/real", kept}}},
        {"a device is written as the run goes", {"in", "/dev/stdout"}, {{"in", image}}, bad_record, 2, "01xy",
         "Line 1: Checksum error", {}},
        {"a run that succeeds replaces it", {"in", "out"}, {{"in", image}, {"out", kept}}, patch, 0, "", "",
         {{"out", patched}}},
    };
    for (const e2e_case& c : cases)
        check_case(c);
}

// A write that fails (a file size limit) leaves the output as it was.
TEST(EndToEnd, AWriteErrorLeavesTheOutputAsItWas)
{
    scratch_dir dir;
    write_file(dir / "big", std::string(200000, 'b'));
    write_file(dir / "out", "keep me");
    write_file(dir / "p.hex", patch);
    std::string command = "cd '" + dir.path.string() + "' && ulimit -f 64 && trap '' XFSZ && '" MENDLE_BINARY
                          "' big out p.hex 2> err";
    EXPECT_NE(std::system(("bash -c \"" + command + "\"").c_str()), 0);
    EXPECT_EQ(read_file(dir / "err"), "Error writing output file.\n");
    EXPECT_EQ(read_file(dir / "out"), "keep me");
    // mendle-pok's hex file the same way
    write_file(dir / "t.pok", "NLives\nZ 8 32769 88 0\nY\n");
    write_file(dir / "t.hex", "keep me");
    command = "cd '" + dir.path.string() + "' && (ulimit -f 0 && trap '' XFSZ && exec '" MENDLE_POK_BINARY
              "' -t1 t.pok t.hex) 2>&1 | cat > err";  // the message through a pipe, which has no size limit
    EXPECT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0);  // the status of cat
    EXPECT_EQ(read_file(dir / "err"), "Error writing hex file.\n");
    EXPECT_EQ(read_file(dir / "t.hex"), "keep me");
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_NE(entry.path().filename().string().substr(0, 8), ".mendle-");
}

// Every row ends with status 1 and a message that starts with the name as it was typed.
TEST(EndToEnd, OpeningFailures)
{
    // A missing input or hex file must leave no output behind, so both have to be opened before
    // the output is created. In the last row the folder sub has to exist, or the path through it
    // would not resolve; the refusal then rests on which file is reached, not on how its name is
    // spelled.
    const std::vector<e2e_case> cases = {
        {"missing input", {"missing", "out"}, {}, patch, 1, "", "missing: No such file or directory\n",
         {{"out", std::nullopt}}},
        {"missing hex file", {"in", "out", "missing.hex"}, {{"in", image}}, "", 1, "",
         "missing.hex: No such file or directory\n", {{"out", std::nullopt}}},
        {"input is a folder", {"sub", "out"}, {{"sub/", ""}}, patch, 1, "", "sub: Is a directory\n",
         {{"out", std::nullopt}}},
        {"hex file is a folder", {"in", "out", "sub"}, {{"in", image}, {"sub/", ""}}, "", 1, "",
         "sub: Is a directory\n", {{"out", std::nullopt}}},
        {"output in a missing folder", {"in", "nowhere/out"}, {{"in", image}}, patch, 1, "",
         "nowhere/out: No such file or directory\n", {}},
        {"output is a folder", {"in", "sub"}, {{"in", image}, {"sub/", ""}}, patch, 1, "",
         "sub: Is a directory\n", {}},
        {"output names the input", {"in", "in"}, {{"in", image}}, patch, 1, "",
         "in: output file is the same as the input file\n", {{"in", image}}},
        {"output names the hex file", {"in", "p.hex", "p.hex"}, {{"in", image}, {"p.hex", patch}}, "",
         1, "", "p.hex: output file is the same as the hex file\n", {{"p.hex", patch}}},
        {"output is the folder's path to the input", {"in", "./sub/../in"}, {{"in", image}, {"sub/", ""}},
         patch, 1, "", "./sub/../in: output file is the same as the input file\n", {{"in", image}}},
    };
    for (const e2e_case& c : cases)
        check_case(c);
}

// Names that differ but reach one file must be refused as output, whichever side the link is on
// and also when the hex file arrives as standard input.
TEST(EndToEnd, SameFileThroughLinksAndStandardInput)
{
    scratch_dir dir;
    write_file(dir / "in", image);
    write_file(dir / "p.hex", patch);
    fs::create_hard_link(dir / "in", dir / "hard");
    // The target of a symbolic link is resolved from the folder that holds the link, so the bare
    // name works wherever the test itself runs.
    fs::create_symlink("in", dir / "soft");
    fs::create_symlink("p.hex", dir / "hex-link");
    struct row {
        std::vector<std::string> args;
        // Empty when the patch text is simply fed in.
        std::string stdin_name;  // a file given as standard input
        std::string err;
    };
    const std::vector<row> rows = {
        {{"in", "hard"}, "", "hard: output file is the same as the input file\n"},
        {{"in", "soft"}, "", "soft: output file is the same as the input file\n"},
        {{"soft", "in", "p.hex"}, "", "in: output file is the same as the input file\n"},
        {{"in", "hex-link", "p.hex"}, "", "hex-link: output file is the same as the hex file\n"},
        {{"in", "hex-link"}, "p.hex", "hex-link: output file is the same as the hex file\n"},
    };
    for (const row& r : rows) {
        run_options options;
        options.stdin_bytes = r.stdin_name.empty() ? patch : read_file(dir / r.stdin_name);
        // The file itself has to be the standard input here. A copy of its bytes would be another
        // file, and there would be nothing for the program to recognise.
        if (!r.stdin_name.empty())
            options.stdin_path = (dir / r.stdin_name).string();
        run_result result = run_mendle_binary(dir, r.args, options);
        // The rows have no name, so the expected message serves as the label.
        EXPECT_EQ(result.status, 1) << r.err;
        EXPECT_EQ(result.err, r.err);
        // Opening a link for writing would empty the file behind it, so both originals are read
        // back after each run. The rows also share one folder, and later rows need them whole.
        EXPECT_EQ(read_file(dir / "in"), image);
        EXPECT_EQ(read_file(dir / "p.hex"), patch);
    }
}

// Failures after all files are open give status 3, unlike the status 1 of a failed opening.
TEST(EndToEnd, WriteAndReadFailuresAreReported)
{
    // /dev/full opens normally and fails each write with "No space left on device". Systems
    // without these special files skip the whole test, including the --help and --version part
    // below.
    if (!fs::exists("/dev/full") || !fs::exists("/proc/self/mem"))
        GTEST_SKIP() << "needs /dev/full and /proc/self/mem";
    // Ten bytes fail only when the output is closed, and the message names the file; 1 MiB fails
    // while it is being written and gives the general message. In the two read failures the output
    // was already created, so it exists but is empty.
    const std::vector<e2e_case> cases = {
        {"closing a full device fails", {"in", "/dev/full"}, {{"in", image}}, patch, 3, "",
         "/dev/full: No space left on device\n", {}},
        {"writing a large image to a full device", {"big", "/dev/full"},
         {{"big", std::string(1 << 20, 'b')}}, patch, 3, "", "Error writing output file.\n", {}},
        // reading /proc/self/mem from its start fails with an I/O error
        {"the input cannot be read", {"/proc/self/mem", "out"}, {}, patch, 3, "",
         "Error reading input file.\n", {{"out", ""}}},
        {"the hex file cannot be read", {"in", "out", "/proc/self/mem"}, {{"in", image}}, "", 3, "",
         "Error reading hex file.\n", {{"out", ""}}},
    };
    for (const e2e_case& c : cases)
        check_case(c);

    scratch_dir dir;
    write_file(dir / "in", image);
    run_options options;
    options.stdin_bytes = patch;
    // The same ten bytes as in the first row, but on standard output, where the general message is
    // expected instead of one with a file name.
    options.stdout_path = "/dev/full";
    run_result result = run_mendle_binary(dir, {"in"}, options);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "Error writing output file.\n");

    // the answers to --help and --version are output too
    for (const char* binary : {MENDLE_BINARY, MENDLE_DIFF_BINARY}) {
        for (const char* request : {"--help", "--version"}) {
            // Each request is tried with a standard output that is full and with one that is
            // closed; both must end with status 3 rather than pass as success.
            for (bool closed : {false, true}) {
                run_options answer;
                answer.binary = binary;
                answer.stdout_path = closed ? "" : "/dev/full";
                answer.stdout_closed = closed;
                run_result answered = run_mendle_binary(dir, {request}, answer);
                EXPECT_EQ(answered.status, 3) << binary << " " << request << (closed ? " closed" : " full");
                EXPECT_EQ(answered.err, "Error writing output file.\n") << binary << " " << request;
            }
        }
    }
}

// Images larger than the buffers, to every kind of output: a file, a
// file on standard output and a pipe.
TEST(EndToEnd, LargeImagesCopyWhole)
{
    scratch_dir dir;
    // 3 MiB and 17 bytes, 3145745 in all, so the last piece of a copy made in blocks of a power of
    // two is a short one.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // i * 7 alone repeats every 256 bytes, which would hide a block copied to the wrong place.
    // Adding i / 4099 shifts the pattern as it goes: offset 0 holds 0, while offset 8192 holds 1.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4099);
    write_file(dir / "big", big);
    // With -b0 an address is the offset itself, so these records change offsets 16 to 18 and
    // 28672.
    std::string hex = hex_record(0x0010, {1, 2, 3}) + hex_record(0x7000, {4}) + end_record();
    write_file(dir / "p.hex", hex);
    std::string expected = big;
    expected.replace(0x10, 3, "\1\2\3");
    expected[0x7000] = 4;

    run_result named = run_mendle_binary(dir, {"-b0", "big", "out", "p.hex"});
    EXPECT_EQ(named.status, 0);
    // Compared as a bool, so a failure does not print two strings of 3 MiB each.
    EXPECT_EQ(read_file(dir / "out") == expected, true);

    run_options to_stdout;
    to_stdout.stdin_bytes = hex;
    run_result standard = run_mendle_binary(dir, {"big", "-b0"}, to_stdout);
    EXPECT_EQ(standard.status, 0);
    EXPECT_EQ(standard.out == expected, true);

    // The pipeline binds tighter than &&, so both of its sides run inside the scratch folder.
    std::string command = "cd '" + dir.path.string() + "' && '" MENDLE_BINARY "' -b0 big < p.hex | cat > piped";
    // A pipeline returns the status of its last command, here cat. The status of the program
    // itself is not seen, so the comparison of the piped file is what tests it.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir / "piped") == expected, true);
}

// -check through the binary: the listing on standard output, the hex
// file named second or on standard input, nothing written anywhere else.
TEST(EndToEnd, CheckListsAndWritesNoImage)
{
    const std::string big(300000, 'b');
    std::string big_patched = big;
    big_patched[2] = 'X';  // 0x8002 from the base 0x8000
    const std::string fix = hex_record(0x8002, {'X'}) + end_record();
    const std::vector<e2e_case> cases = {
        {"not applied", {"-check", "in", "p.hex"}, {{"in", big}, {"p.hex", fix}}, "", 4, "8002 62 58\n", "",
         {{"in", big}}},
        {"applied", {"in", "-CHECK", "p.hex"}, {{"in", big_patched}, {"p.hex", fix}}, "", 0, "", "", {}},
        {"the hex text on standard input", {"-check", "in"}, {{"in", big}}, fix, 4, "8002 62 58\n", "", {}},
        {"-list takes no hex file", {"-list", "in", "p.hex"}, {{"in", big}, {"p.hex", fix}}, "", 1, "",
         usage_text, {}},
        {"a failure keeps its message", {"-check", "-tap", "in", "p.hex"}, {{"in", "\x13"}, {"p.hex", fix}}, "", 3, "",
         "Premature EOF on .TAP file\n", {}},
    };
    for (const e2e_case& c : cases)
        check_case(c);

    scratch_dir dir;
    write_file(dir / "in", big);
    write_file(dir / "p.hex", fix);
    if (fs::exists("/dev/full")) {
        // a listing that cannot be written fails, whatever it says
        for (const char* kind : {"-b8000", "-b7FFF"}) {
            run_options full;
            full.stdout_path = "/dev/full";
            run_result result = run_mendle_binary(dir, {"-check", kind, "in", "p.hex"}, full);
            EXPECT_EQ(result.status, 3);
            EXPECT_EQ(result.err, "Error writing output file.\n");
        }
    }
    run_options same;
    same.stdout_path = (dir / "in").string();
    same.stdout_append = true;
    run_result refused = run_mendle_binary(dir, {"-check", "in", "p.hex"}, same);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "standard output: output file is the same as the input file\n");
}

// A file that plainly is of another kind than the run reads gets one
// warning line first; the run goes on as it would.
TEST(EndToEnd, WarnsOfAFileOfAnotherKind)
{
    scratch_dir dir;
    const std::string end = end_record();
    struct row {
        const char* name;
        std::string file, bytes;
        std::vector<std::string> options;
        std::string warning;  // empty: none
    };
    const std::string data(64, 'd');
    const std::vector<row> rows = {
        {".TZX signature, -z80", "a.bin", std::string("ZXTape!\x1A\x01\x14", 10) + data, {"-z80"},
         "Warning: a.bin looks like a .TZX file; -tzx reads it as one\n"},
        {".SZX signature, -tap", "a.bin", "ZXST" + data, {"-tap"}, "Warning: a.bin looks like a .SZX file; -szx reads it as one\n"},
        {".SCL signature, -z80", "a.bin", "SINCLAIR" + data, {"-z80"},
         "Warning: a.bin looks like a .SCL file; -scl reads it as one\n"},
        {".DSK signature, -trd", "a.bin", "MV - CPC" + data, {"-trd"},
         "Warning: a.bin looks like a .DSK file; -dsk reads it as one\n"},
        {"a signature whatever -com says", "x.z80", "ZXST" + data, {"-com"},
         "Warning: x.z80 looks like a .SZX file; -szx reads it as one\n"},
        {".TAP name, -z80", "game.TAP", data, {"-z80"}, "Warning: game.TAP looks like a .TAP file; -tap reads it as one\n"},
        {".tzx name without its signature, -tap", "t.tzx", data, {"-tap"},
         "Warning: t.tzx looks like a .TZX file; -tzx reads it as one\n"},
        {"the kind matches", "game.z80", data, {"-z80"}, ""},
        {"-tap on a .TZX signature", "t.tzx", std::string("ZXTape!\x1A\x01\x14", 10) + data, {"-tap"}, ""},
        {"-com on .com", "prog.com", data, {"-com"}, ""},
        {"-sna on .sna", "game.sna", data, {"-sna"}, ""},
        {"a base chosen for a name", "game.z80", data, {"-b4000"}, ""},
        {"-b0 on a .DSK: raw, as asked", "game.dsk", "MV - CPC" + data, {"-b0"}, ""},
        {"-com for another name", "game.tap", data, {"-com"}, ""},
        {"no extension, no signature", "image", data, {}, ""},
    };
    for (const row& r : rows) {
        write_file(dir / r.file, r.bytes);
        write_file(dir / "p.hex", end);
        std::vector<std::string> args = r.options;
        args.insert(args.end(), {r.file, "out", "p.hex"});
        run_result result = run_mendle_binary(dir, args);
        EXPECT_EQ(result.err.substr(0, r.warning.size()), r.warning) << r.name;
        if (r.warning.empty()) {
            EXPECT_EQ(result.err.find("Warning"), std::string::npos) << r.name << ": " << result.err;
        }
        fs::remove(dir / r.file);
    }
    // standard input through a pipe: only a signature, from bytes the run reads anyway
    for (const auto& [bytes, warning] : std::vector<std::pair<std::string, std::string>>{
             {data, ""}, {"ZXST" + data, "Warning: /dev/stdin looks like a .SZX file; -szx reads it as one\n"}}) {
        run_options options;
        options.stdin_bytes = bytes;
        options.stdin_from = stdin_kind::pipe;
        write_file(dir / "p.hex", end);
        run_result result = run_mendle_binary(dir, {"-tap", "/dev/stdin", "out", "p.hex"}, options);
        EXPECT_EQ(result.err.substr(0, warning.size()), warning);
        if (warning.empty()) {
            EXPECT_EQ(result.err.find("Warning"), std::string::npos) << result.err;
        }
    }
    // mendle-diff looks at the original
    write_file(dir / "orig.z80", data);
    run_options diff;
    diff.binary = MENDLE_DIFF_BINARY;
    run_result made = run_mendle_binary(dir, {"-com", "orig.z80", "orig.z80", "p.hex"}, diff);
    EXPECT_EQ(made.err, "");  // a name does not speak against -com
    made = run_mendle_binary(dir, {"-trd", "orig.z80", "orig.z80", "p.hex"}, diff);
    EXPECT_EQ(made.err.substr(0, 63), "Warning: orig.z80 looks like a .Z80 file; -z80 reads it as one\n");
}

// With no kind word and no address word the image tells its kind, by its
// signature or else its name's extension, and is read exactly as if the
// word had been given; standard input by its signature alone.
TEST(EndToEnd, TheKindToldByTheFile)
{
    scratch_dir dir;
    const std::string patch = hex_record(0x8000, {0x55}) + end_record();
    const std::string tape = tape_header(3, "code", 4, 0x8000) + tape_block(0xFF, {1, 2, 3, 4});
    const std::string tzx = tzx_file(tzx_header(3, "code", 4, 0x8000) + tzx_data({1, 2, 3, 4}));
    const std::string ram = page_bytes(5) + page_bytes(2) + page_bytes(0);
    std::string szx("ZXST\1\4\1\0", 8);  // a 48K machine, its pages stored raw
    for (unsigned page : {5u, 2u, 0u})
        szx += "RAMP" + little_endian(3 + 16384, 4) + std::string{0, 0, static_cast<char>(page)} + page_bytes(page);
    const std::vector<trdos_part> files = {{"game", 'C', 0x8000, 256, sectors_of(1, 0x10)}};
    dsk_layout extended;
    extended.extended = true;
    const std::string cpc = dsk_image_of(extended, [](unsigned track, unsigned sector) {
        return track == 0 && sector == 0 ? directory_entry("GAME    COM", 0, 8, {2}) : std::string(512, '\x11');
    });
    struct row {
        const char* file;
        std::string bytes;
        const char* word;
    };
    const std::vector<row> rows = {
        {"game.tap", tape, "-tap"},
        {"a.bin", tzx, "-tzx"},
        {"GAME.TZX", tzx, "-tzx"},
        {"game.z80", z80_version_1(ram, false), "-z80"},
        {"a.bin", szx, "-szx"},
        {"game.szx", szx, "-szx"},
        {"game.sna", std::string(27, 'h') + ram, "-sna"},
        {"prog.Com", std::string(300, 'c'), "-com"},
        {"disk.trd", trd_image(files), "-trd"},
        {"a.bin", scl_image(files), "-scl"},
        {"game.scl", scl_image(files), "-scl"},
        {"a.bin", plus3_disk(6), "-dsk"},
        {"a.bin", cpc, "-dsk"},
        {"game.DSK", cpc, "-dsk"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + r.word);
        write_file(dir / r.file, r.bytes);
        write_file(dir / "p.hex", patch);
        run_result told = run_mendle_binary(dir, {r.file, "told", "p.hex"});
        run_result said = run_mendle_binary(dir, {r.word, r.file, "said", "p.hex"});
        run_result raw = run_mendle_binary(dir, {"-b8000", r.file, "raw", "p.hex"});
        EXPECT_EQ(told.status, said.status);
        EXPECT_EQ(told.err, said.err);
        EXPECT_EQ(told.err.find("Warning"), std::string::npos) << told.err;
        EXPECT_TRUE(read_file(dir / "told") == read_file(dir / "said"));
        EXPECT_FALSE(read_file(dir / "told") == read_file(dir / "raw"));  // read as its kind, not raw
        fs::remove(dir / r.file);
        fs::remove(dir / "told");
        fs::remove(dir / "said");
    }
    // standard input through a pipe: by its signature, or raw from 0x8000
    for (const auto& [bytes, expected] : std::vector<std::pair<std::string, std::string>>{
             {scl_image(files), [&] {
                  std::vector<trdos_part> patched = files;
                  patched[0].data[0] = 0x55;
                  return scl_image(patched);
              }()},
             {"raw bytes", "Uaw bytes"}}) {
        run_options options;
        options.stdin_bytes = bytes;
        options.stdin_from = stdin_kind::pipe;
        run_result result = run_mendle_binary(dir, {"/dev/stdin", "out", "p.hex"}, options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(read_file(dir / "out") == expected);
    }
    // mendle-diff by its original
    write_file(dir / "a.tap", tape);
    std::string changed = tape;
    changed[2 + 19 + 2 + 1] = 9;
    write_file(dir / "b.tap", changed);
    run_options diff;
    diff.binary = MENDLE_DIFF_BINARY;
    run_result made = run_mendle_binary(dir, {"-nocrc", "a.tap", "b.tap", "p.hex"}, diff);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(read_file(dir / "p.hex"), hex_record(0x8000, {9}) + end_record());
}

// A known option with a value it cannot take is named before the usage.
TEST(EndToEnd, BadOptionValuesAreNamed)
{
    scratch_dir dir;
    write_file(dir / "x.pok", "NLives\nZ 8 32768 0 1\nY\n");
    for (const char* bad : {"-t17:300", "-t2,6", "-t", "-l0", "-l300"}) {
        run_options options;
        options.binary = MENDLE_POK_BINARY;
        run_result result = run_mendle_binary(dir, {bad, "x.pok"}, options);
        EXPECT_EQ(result.status, 1) << bad;
        EXPECT_EQ(result.err.substr(0, std::string("Bad option ").size() + std::strlen(bad) + 1),
                  std::string("Bad option ") + bad + "\n");
        EXPECT_NE(result.err.find("Syntax: mendle-pok"), std::string::npos) << bad;
    }
    run_options options;
    options.binary = MENDLE_DIFF_BINARY;
    run_result empty_name = run_mendle_binary(dir, {"-tap", "-file:", "a", "b"}, options);
    EXPECT_EQ(empty_name.err.substr(0, 18), "Bad option -file:\n");
    // a word meant as -file: stops the run before a name can shift into the image's place
    write_file(dir / "victim.dsk", "the disk");
    for (const char* word : {"-file", "-file=GAME", "-FILE", "-file:"}) {
        for (const char* binary : {MENDLE_BINARY, MENDLE_DIFF_BINARY}) {
            run_options which;
            which.binary = binary;
            run_result result = run_mendle_binary(dir, {"-dsk", word, "GAME.BIN", "victim.dsk"}, which);
            EXPECT_EQ(result.status, 1) << word;
            EXPECT_EQ(result.err.substr(0, 12 + std::strlen(word)), std::string("Bad option ") + word + "\n");
            EXPECT_NE(result.err.find("Syntax: mendle"), std::string::npos) << word;
        }
    }
    EXPECT_EQ(read_file(dir / "victim.dsk"), "the disk");
}
