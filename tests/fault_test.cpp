// The binary under faults: full devices, closed and broken outputs,
// FIFOs for inputs, and an input larger than 4 GiB.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "support/hex_builder.h"
#include "support/run_binary.h"

using namespace test;

namespace {

const std::string small_image = "0123456789";
const std::string patch = hex_record(0x8002, {'x', 'y'}) + end_record();

std::string shell(const scratch_dir& dir, const std::string& script)
{
    return "cd '" + dir.path.string() + "' && M='" MENDLE_BINARY "' && " + script;
}

}  // namespace

TEST(Faults, FullDeviceAsStandardOutput)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    scratch_dir dir;
    write_file(dir / "small", small_image);
    write_file(dir / "big", std::string(3 << 20, 'b'));
    for (const char* image : {"small", "big"}) {
        run_options options;
        options.stdin_bytes = patch;
        options.stdout_path = "/dev/full";
        run_result result = run_mendle_binary(dir, {image}, options);
        EXPECT_EQ(result.status, 3) << image;
        EXPECT_EQ(result.err, "Error writing output file.\n") << image;
    }
}

TEST(Faults, ClosedStandardStreams)
{
    scratch_dir dir;
    write_file(dir / "in", small_image);
    write_file(dir / "p.hex", patch);
    run_options options;
    options.stdin_bytes = patch;
    options.stdout_closed = true;
    run_result result = run_mendle_binary(dir, {"in"}, options);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "Error writing output file.\n");
    EXPECT_EQ(read_file(dir / "in"), small_image);

    // closed standard input and error: the hex cannot be read, and no
    // message lands in the output file opened after them
    std::string command = shell(dir, "\"$M\" in out <&- 2>&-; echo $? > status");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir / "status"), "3\n");
    EXPECT_EQ(read_file(dir / "out"), "");
}

// A reader that leaves early ends the run by the usual broken pipe: it
// neither hangs nor claims success.
TEST(Faults, ReaderLeavesEarly)
{
    scratch_dir dir;
    write_file(dir / "big", std::string(8 << 20, 'b'));
    write_file(dir / "p.hex", patch);
    std::string command =
        shell(dir, "bash -c '\"$0\" big < p.hex 2> err | head -c 10 > /dev/null; echo ${PIPESTATUS[0]} > status' \"$M\"");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string status = read_file(dir / "status");
    std::string err = read_file(dir / "err");
    EXPECT_TRUE(status == "141\n" || (status == "3\n" && err == "Error writing output file.\n"))
        << status << err;
}

TEST(Faults, FifosAsInputAndHex)
{
    scratch_dir dir;
    std::string image(600000, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i % 251);
    write_file(dir / "image", image);
    write_file(dir / "p.hex", patch);
    ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "hex.fifo").c_str(), 0600), 0);
    std::string command = shell(dir, "{ cat image > in.fifo & cat p.hex > hex.fifo & "
                                     "\"$M\" in.fifo out hex.fifo; echo $? > status; wait; }");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir / "status"), "0\n");
    std::string expected = image;
    expected.replace(2, 2, "xy");
    EXPECT_TRUE(read_file(dir / "out") == expected);
}

// More than 4 GiB, sparse on disk, through a pipe: only the address is
// 16 bits. Set MENDLE_SKIP_LARGE=1 to leave it out of a local run.
TEST(Faults, InputLargerThan4GiB)
{
    const char* skip = std::getenv("MENDLE_SKIP_LARGE");
    if (skip && *skip == '1')
        GTEST_SKIP() << "MENDLE_SKIP_LARGE=1";
    scratch_dir dir;
    const uint64_t size = (uint64_t{9} << 29) + 5;  // 4.5 GiB and a bit
    {
        write_file(dir / "huge", "");
        ASSERT_EQ(truncate((dir / "huge").c_str(), static_cast<off_t>(size)), 0);
        std::string last = "tail!";
        FILE* file = std::fopen((dir / "huge").c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, static_cast<long>(size - last.size()), SEEK_SET);
        std::fwrite(last.data(), 1, last.size(), file);
        std::fclose(file);
    }
    run_options options;
    options.stdin_bytes = hex_record(0x0000, {'h', 'e', 'a', 'd'}) + end_record();
    options.stdout_to_pipe = true;
    run_result result = run_mendle_binary(dir, {"-b0", "huge"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out_size, size);
    EXPECT_EQ(result.out_head, std::string("head") + std::string(12, '\0'));
    EXPECT_EQ(result.out_tail, std::string(11, '\0') + "tail!");
    EXPECT_LT(result.max_rss_kib, 16 * 1024) << "memory should not grow with the image";
    std::printf("peak memory for %llu bytes: %ld KiB\n", static_cast<unsigned long long>(size),
                result.max_rss_kib);
}

namespace {

// The shim preloaded, with one of its faults asked for. A sanitizer
// runtime would rather be loaded first; here it need not be.
run_options with_shim(const std::string& fault)
{
    run_options options;
    options.environment = {"LD_PRELOAD=" KERNEL_SHIM, fault + "=1",
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    return options;
}

}  // namespace

// Standard output appended to, or opened over, the image or the hex file
// would grow or overwrite it while it is read.
TEST(Faults, StandardOutputIsTheInputOrTheHexFile)
{
    scratch_dir dir;
    write_file(dir / "img", small_image);
    write_file(dir / "p.hex", patch);
    struct row {
        std::string stdout_name;
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<row> rows = {
        {"img", {"img"}, "standard output: output file is the same as the input file\n"},
        {"p.hex", {"img"}, "standard output: output file is the same as the hex file\n"},
    };
    for (const row& r : rows) {
        run_options options;
        options.stdin_path = (dir / "p.hex").string();
        options.stdout_path = (dir / r.stdout_name).string();
        options.stdout_append = true;
        run_result result = run_mendle_binary(dir, r.args, options);
        EXPECT_EQ(result.status, 1) << r.err;
        EXPECT_EQ(result.err, r.err);
        EXPECT_EQ(read_file(dir / "img"), small_image);
        EXPECT_EQ(read_file(dir / "p.hex"), patch);
    }
}

// A kernel copy that says 0 before the end: the rest still arrives.
TEST(Faults, KernelCopyStoppingEarlyIsNotTheEnd)
{
    scratch_dir dir;
    std::string big(2 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 253);
    write_file(dir / "big", big);
    write_file(dir / "p.hex", patch);
    run_result result = run_mendle_binary(dir, {"big", "out", "p.hex"}, with_shim("MENDLE_SHIM_COPY_ZERO"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::string expected = big;
    expected.replace(2, 2, "xy");
    EXPECT_TRUE(read_file(dir / "out") == expected);
}

TEST(Faults, LostWriteAtTheCloseOfStandardOutput)
{
    scratch_dir dir;
    write_file(dir / "in", small_image);
    run_options options = with_shim("MENDLE_SHIM_CLOSE_STDOUT");
    options.stdin_bytes = patch;
    run_result result = run_mendle_binary(dir, {"in"}, options);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "Error writing output file.\n");
    EXPECT_EQ(result.out, "01xy456789");
}

// The tail moves in the kernel wherever it can: between files, from a
// file into a pipe, from a pipe into a file or a pipe. Each path gives
// the same bytes, with the kernel's help and with it refused.
TEST(Faults, EveryPathAPipeCanTake)
{
    scratch_dir dir;
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 11 + i / 5003);
    write_file(dir / "big", big);
    write_file(dir / "p.hex", patch);
    std::string expected = big;
    expected.replace(2, 2, "xy");
    ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0);
    struct row {
        const char* name;
        std::string command;  // leaves the output in out
    };
    const std::vector<row> rows = {
        {"file to file", "\"$M\" big out p.hex"},
        {"file to a pipe", "\"$M\" big < p.hex | cat > out"},
        {"a pipe to a file", "cat big | \"$M\" /dev/stdin out p.hex"},
        {"a pipe to a pipe", "cat big | \"$M\" /dev/stdin /dev/stdout p.hex | cat > out"},
        {"a FIFO to a pipe", "{ cat big > in.fifo & \"$M\" in.fifo /dev/stdout p.hex | cat > out; wait; }"},
        {"file appended to", "printf '' > out && \"$M\" big < p.hex >> out"},
        {"a FIFO appended to", "printf '' > out && { cat big > in.fifo & \"$M\" in.fifo < p.hex >> out; wait; }"},
    };
    const std::string refused = "env LD_PRELOAD='" KERNEL_SHIM "' MENDLE_SHIM_REFUSE=1 ASAN_OPTIONS=verify_asan_link_order=0 ";
    for (const std::string& shim : {std::string(), refused}) {
        for (const row& r : rows) {
            fs::remove(dir / "out");
            std::string command = r.command;
            const std::string binary = "\"$M\"";
            size_t at = command.find(binary);
            command.insert(at, shim);
            write_file(dir / "run.sh", "set -o pipefail; " + command + "; echo $? > status\n");
            ASSERT_EQ(std::system(shell(dir, "M=\"$M\" bash run.sh").c_str()), 0) << r.name;
            EXPECT_EQ(read_file(dir / "status"), "0\n") << r.name << " " << shim;
            EXPECT_TRUE(read_file(dir / "out") == expected) << r.name << " " << shim;
        }
    }
    // a real failure keeps its message and status on a pipe path too
    if (fs::exists("/dev/full")) {
        std::string script = shell(dir, "cat big | \"$M\" /dev/stdin /dev/full p.hex 2> err; echo $? > status");
        ASSERT_EQ(std::system(script.c_str()), 0);
        EXPECT_EQ(read_file(dir / "status"), "3\n");
        EXPECT_EQ(read_file(dir / "err"), "Error writing output file.\n");
    }
}

// A file whose size says 0 may hold data (files under /proc and /sys):
// the size is a hint, never the end, for every program and kind.
TEST(Faults, AFileThatSaysItsSizeIsZeroIsReadAllTheSame)
{
    scratch_dir dir;
    write_file(dir / "in", small_image);
    write_file(dir / "end.hex", end_record());
    write_file(dir / "p.hex", patch);
    // a 128K .SNA, bank 0 paged: 131103 bytes
    std::string sna(131103, '\x5A');
    sna[27 + 3 * 16384 + 2] = 0;
    write_file(dir / "in.sna", sna);
    std::string sna_patched = sna;
    sna_patched[27 + 2 * 16384] = 'x';
    write_file(dir / "edited.sna", sna_patched);
    write_file(dir / "c.hex", hex_record(0xC000, {'x'}) + end_record());
    write_file(dir / "t.pok", "NPoke\nZ 8 32770 120 0\nY\n");
    struct row {
        const char* name;
        const char* binary;
        std::vector<std::string> args;
        std::string out_file;  // empty: standard output
        std::string expected;
        int status = 0;
    };
    const std::vector<row> rows = {
        {"end record only", MENDLE_BINARY, {"in", "out", "end.hex"}, "out", small_image},
        {"a patch", MENDLE_BINARY, {"in", "out", "p.hex"}, "out", "01xy456789"},
        {"-check", MENDLE_BINARY, {"-check", "in", "p.hex"}, "", "8002 32 78\n8003 33 79\n", 4},
        {"a 128K .SNA", MENDLE_BINARY, {"-sna", "in.sna", "out", "c.hex"}, "out", sna_patched},
        {"mendle-diff -sna", MENDLE_DIFF_BINARY, {"-nocrc", "-sna", "in.sna", "edited.sna"}, "",
         ":01C0000078C7\n:00000001FF\n"},
        {"mendle-pok", MENDLE_POK_BINARY, {"-t1", "t.pok"}, "", ":018002007805\n:00000001FF\n"},
    };
    for (const row& r : rows) {
        fs::remove(dir / "out");
        run_options options = with_shim("MENDLE_SHIM_SIZE_ZERO");
        options.binary = r.binary;
        run_result result = run_mendle_binary(dir, r.args, options);
        EXPECT_EQ(result.status, r.status) << r.name;
        EXPECT_EQ(result.err, "") << r.name;
        EXPECT_TRUE((r.out_file.empty() ? result.out : read_file(dir / r.out_file)) == r.expected) << r.name;
    }
}

// /proc/self/mem opens, says its size is 0, and fails every read here.
TEST(Faults, AnInputWhoseReadsFail)
{
    scratch_dir dir;
    write_file(dir / "end.hex", end_record());
    write_file(dir / "p.hex", patch);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/proc/self/mem", "out", "end.hex"},
                                                 std::vector<std::string>{"-check", "/proc/self/mem", "p.hex"}}) {
        run_result result = run_mendle_binary(dir, args);
        EXPECT_EQ(result.status, 3) << args[0];
        EXPECT_EQ(result.err, "Error reading input file.\n") << args[0];
    }
}

// With standard output closed, a name that leads back to it cannot be
// written either.
TEST(Faults, ANameForAClosedStandardOutput)
{
    scratch_dir dir;
    write_file(dir / "in", small_image);
    write_file(dir / "p.hex", patch);
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
        run_options options;
        options.stdout_closed = true;
        run_result result = run_mendle_binary(dir, {"in", name, "p.hex"}, options);
        EXPECT_EQ(result.status, 3) << name;
        EXPECT_EQ(result.err, "Error writing output file.\n") << name;
    }
}

// mendle-pok's words, and others that look like them.
TEST(Faults, MendlePokTakesOnlyItsOwnOptions)
{
    scratch_dir dir;
    write_file(dir / "x.pok", "NLives\nZ 8 32768 0 1\nY\n");
    struct row {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::vector<row> rows = {
        {{"-und", "-t1", "x.pok"}, 1, "", "Unknown option -und\n"},
        {{"-tap", "x.pok"}, 1, "", "Unknown option -tap\n"},
        {{"x.pok", "--undo"}, 1, "", "Unknown option --undo\n"},
        {{"-UNDO", "-T1", "x.pok"}, 0, hex_record(0x8000, {1}) + end_record(), ""},
    };
    for (const row& r : rows) {
        run_options options;
        options.binary = MENDLE_POK_BINARY;
        run_result result = run_mendle_binary(dir, r.args, options);
        EXPECT_EQ(result.status, r.status) << r.args[0];
        EXPECT_EQ(result.out, r.out) << r.args[0];
        EXPECT_EQ(result.err, r.err) << r.args[0];
    }
}

// A .POK file is read whole, but never past 16 MiB: /dev/zero ends.
TEST(Faults, APokFileWithoutEnd)
{
    scratch_dir dir;
    write_file(dir / "big.pok", "");
    ASSERT_EQ(truncate((dir / "big.pok").c_str(), (16 << 20) + 1), 0);
    for (const char* name : {"/dev/zero", "big.pok"}) {
        run_options options;
        options.binary = MENDLE_POK_BINARY;
        run_result result = run_mendle_binary(dir, {name}, options);
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.err, std::string(name) + ": too large for a POK file\n");
    }
}

// Memory that runs out ends the run with its own message, and no patch
// is left half-made.
TEST(Faults, OutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more than the limit";
#endif
    const char* valgrind = std::getenv("MENDLE_TEST_VALGRIND");
    if (valgrind && *valgrind == '1')
        GTEST_SKIP() << "valgrind needs more than the limit";
    scratch_dir dir;
    write_file(dir / "big.pok", std::string(15 << 20, 'N'));
    for (const std::string& run : {std::string("'" MENDLE_POK_BINARY "' big.pok"),
                                   std::string("'" MENDLE_DIFF_BINARY "' -szx big.pok big.pok p.hex")}) {
        std::string command = shell(dir, "(ulimit -v 30000; " + run + " > out 2> err; echo $? > status)");
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(read_file(dir / "status"), "3\n") << run;
        EXPECT_EQ(read_file(dir / "err"), "Out of memory\n") << run;
        EXPECT_FALSE(fs::exists(dir / "p.hex")) << run;
    }
}
