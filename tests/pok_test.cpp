// .POK trainers in-process: the grammar, the listing, the checks in their
// order, and the patches.
#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "io/fatal_stop.h"
#include "frame/program_frame.h"
#include "pok/pok_run.h"
#include "support/hex_builder.h"

using namespace test;

namespace {

// What one run leaves behind. Refusals by the option checks are given as short words, "usage" or
// "unknown " and the option, in place of real messages.
struct pok_result {
    int status;
    std::string output, messages;
};

// The listing without -t, or the patch; a stop gives its message.
pok_result run_pok(const std::string& text, const std::vector<std::string>& options)
{
    // Holds pointers into the caller's strings, so options must stay unchanged until the run is
    // over.
    std::vector<const char*> argv = {"mendle-pok"};
    for (const std::string& option : options)
        argv.push_back(option.c_str());
    argv.push_back("game.pok");
    mendle::pok_settings settings;
    // Runs before the options are parsed, so the two refusals can be told apart: "-tap" is not an
    // option of this program and is reported as unknown, while "-t+1" gets through here and fails
    // the parse as "usage".
    if (const char* unknown = mendle::first_unknown_option(static_cast<int>(argv.size()), argv.data(), mendle::is_pok_option))
        return {1, "", std::string("unknown ") + unknown};
    if (!mendle::read_pok_command_line(static_cast<int>(argv.size()), argv.data(), settings))
        return {1, "", "usage"};
    int messages = memfd_create("messages", 0);
    // message_fd is shared by the whole process, so the old value is kept and put back before the
    // temporary file is closed. Otherwise later tests would write to a closed descriptor.
    int saved = mendle::message_fd;
    mendle::message_fd = messages;
    pok_result result{0, "", ""};
    try {
        // A normal return leaves the status at 0; a fatal_stop is caught here, so its messages can
        // still be read back below.
        mendle::make_trainer_text(settings, text, result.output);
    } catch (const mendle::fatal_stop& stop) {
        result.status = mendle::status_code(stop.status);
    }
    mendle::message_fd = saved;
    // The end position gives the size. pread then reads from offset 0 whatever the current
    // position is.
    off_t size = lseek(messages, 0, SEEK_END);
    result.messages.resize(static_cast<size_t>(size));
    if (pread(messages, result.messages.data(), result.messages.size(), 0) != size)
        result.messages = "(messages lost)";
    close(messages);
    return result;
}

}  // namespace

TEST(Pok, ReadsTrainersAsEmulatorsDo)
{
    // The four numbers of a poke are bank, address, value and original value. M says that more
    // pokes follow and Z ends the trainer. The value 256 in the second trainer means that the user
    // has to supply one. The blanks after "Infinite lives" must not reach the listing.
    const std::string two = "NInfinite lives  \t\nM  8 35899 0 53\nZ\t8\t35900\t201\t0\nNLevel\nZ 3 49152 256 7\nY\n";
    struct row {
        const char* name;
        std::string text;
        // Passed in this order between the program name and the file name; order and repeats
        // matter, as "-t2:9" followed by "-t2:7" uses 7.
        std::vector<std::string> options;
        int status;
        std::string output, messages;
    };
    // Bank 8 stands for the plain 16-bit address. Banks 0 to 7 go to 0x100000 + bank * 0x4000 +
    // address modulo 0x4000: bank 7 at 65535 becomes 0x11FFFF, a type 4 record with 0011 and then
    // address FFFF. Conflicts are found by the byte reached, so bank 5 at 16384 meets plain 16384,
    // and bank 2 at 49152 meets plain 32768. A poke out of range is just marked in the listing and
    // becomes an error when its trainer is chosen, while a malformed line stops the listing too.
    const std::vector<row> rows = {
        {"the listing", two, {}, 0, "1 Infinite lives\n2 Level (asks a value)\n", ""},
        {"CR LF, runs of spaces, no Y, a lone CR at the end",
         "NOne\r\nM   8  40000   1   2  \r\nZ 8 40001 2 3\r", {"-t1"}, 0, hex_record(40000, {1, 2}) + end_record(), ""},
        {"text after Y is not read", "NOne\nZ 8 40000 1 2\nY\nrubbish\n", {"-t1"}, 0,
         hex_record(40000, {1}) + end_record(), ""},
        {"blank lines are skipped, and count", "\n  \nNOne\n\t\nZ 8 40000 1 2\nx", {}, 1, "",
         "game.pok: line 6: not a trainer line\n"},
        {"a last poke written with M", "NOne\nM 8 40000 1 2\nNTwo\nM 8 40010 3 4\n", {"-t2", "-t1"}, 0,
         hex_record(40000, {1}) + hex_record(40010, {3}) + end_record(), ""},
        {"a value asked and given", two, {"-t2:9", "-t2:7"}, 0,
         ":020000040010EA\n" + hex_record(0xC000, {7}) + end_record(), ""},
        {"a value asked, none given", two, {"-t2"}, 1, "", "Trainer 2 asks for a value: give it as -t2:V\n"},
        {"a value given where none is asked", two, {"-t1:5"}, 0, hex_record(35899, {0, 201}) + end_record(), ""},
        {"bank pokes in both halves, lower addresses too", "NB\nM 0 49152 1 0\nM 7 65535 2 0\nZ 4 16384 3 0\n",
         {"-t1"}, 0,
         ":020000040010EA\n" + hex_record(0x0000, {1}) + ":020000040011E9\n" + hex_record(0x0000, {3}) +
             hex_record(0xFFFF, {2}) + end_record(),
         ""},
        {"the same byte twice with one value", "NA\nM 8 40000 5 0\nZ 8 40000 5 0\nNB\nZ 8 40000 5 0\n",
         {"-t1", "-t2"}, 0, hex_record(40000, {5}) + end_record(), ""},
        {"one trainer, two values", "NA\nM 8 40000 5 0\nZ 8 40000 6 0\n", {"-t1"}, 1, "",
         "Trainer 1 pokes 40000 twice with different values\n"},
        {"two trainers, two values", "NA\nZ 8 40000 5 0\nNB\nZ 8 40000 6 0\n", {"-t2", "-t1"}, 1, "",
         "Trainers 1 and 2 poke 40000 with different values\n"},
        {"two trainers, one byte through two addresses", "NA\nZ 8 16384 1 0\nNB\nZ 5 16384 2 0\n", {"-t1", "-t2"}, 1,
         "", "Trainers 1 and 2 poke 16384 with different values\n"},
        {"bank 2 by its address and by the bank", "NA\nM 2 49152 1 0\nZ 8 32768 2 0\n", {"-t1"}, 1, "",
         "Trainer 1 pokes 32768 twice with different values\n"},
        {"bank 0 paged at 0xC000 is no alias", "NA\nM 8 49152 1 0\nZ 0 49152 2 0\n", {"-t1"}, 0,
         hex_record(0xC000, {1}) + ":020000040010EA\n" + hex_record(0x0000, {2}) + end_record(), ""},
        {"-undo", "NA\nM 8 40000 5 9\nZ 8 40001 6 8\n", {"-t1", "-undo"}, 0, hex_record(40000, {9, 8}) + end_record(), ""},
        {"-undo without an original", two, {"-t1", "-undo"}, 1, "", "Trainer 1 has no original value at 35900\n"},
        {"-l joins no more", "NA\nM 8 40000 1 0\nM 8 40001 2 0\nZ 8 40002 3 0\n", {"-t1", "-l2"}, 0,
         hex_record(40000, {1, 2}) + hex_record(40002, {3}) + end_record(), ""},
        {"no record past 0xFFFF", "NA\nM 8 65535 1 0\nZ 5 0 2 0\n", {"-t1"}, 0,
         hex_record(0xFFFF, {1}) + ":020000040011E9\n" + hex_record(0x4000, {2}) + end_record(), ""},
        {"numbers out of range are listed", "NA\nZ 8 16383 1 0\nNB\nZ 256 40000 1 0\nNC\nZ 8 40000 257 0\n", {}, 0,
         "1 A (bad poke at line 2)\n2 B (bad poke at line 4)\n3 C (bad poke at line 6)\n", ""},
        {"a bad poke chosen", "NA\nZ 8 40000 1 0\nNB\nZ 1 70000 1 0\n", {"-t2"}, 1, "", "game.pok: line 4: bad poke\n"},
        {"the checks in order: names, then trainers ascending", "NA\nZ 8 40000 256 0\nNB\nZ 1 70000 1 0\n",
         {"-t2", "-t1", "-t3"}, 1, "", "No trainer 3 in game.pok\n"},
        {"trainer 0", two, {"-t0"}, 1, "", "No trainer 0 in game.pok\n"},
        {"poke outside a trainer", "Z 8 40000 1 0\n", {}, 1, "", "game.pok: line 1: poke outside a trainer\n"},
        {"poke after a Z", "NA\nZ 8 40000 1 0\nM 8 40001 1 0\n", {}, 1, "", "game.pok: line 3: poke outside a trainer\n"},
        {"not four numbers", "NA\nZ 8 40000 1\n", {}, 1, "", "game.pok: line 2: bad poke\n"},
        {"a letter among them", "NA\nZ 8 4x000 1 0\n", {}, 1, "", "game.pok: line 2: bad poke\n"},
        {"a trainer without pokes", "NA\nNB\nZ 8 40000 1 0\n", {}, 1, "", "game.pok: line 1: trainer without pokes\n"},
        {"the last trainer without pokes", "NA\nZ 8 40000 1 0\nNB\nY\n", {}, 1, "",
         "game.pok: line 3: trainer without pokes\n"},
        {"-t and a letter is another word", two, {"-tap"}, 1, "", "unknown -tap"},
        {"-t and something else", two, {"-t+1"}, 1, "", "usage"},
        {"-t past 2147483647", two, {"-t2147483648"}, 1, "", "usage"},
        {"-t with a value past 255", two, {"-t2:256"}, 1, "", "usage"},
        {"a bad -l", two, {"-t1", "-l0"}, 1, "", "usage"},
    };
    for (const row& r : rows) {
        pok_result result = run_pok(r.text, r.options);
        EXPECT_EQ(result.status, r.status) << r.name;
        // Rows that fail expect an empty output, so a refused trainer must leave no part of a
        // patch behind.
        EXPECT_EQ(result.output, r.output) << r.name;
        EXPECT_EQ(result.messages, r.messages) << r.name;
    }
}
