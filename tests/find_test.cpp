// -find over a whole tape and -file:NAME, in-process: each record in the
// first block whose range holds its address, the rules within a block,
// the hex read whole before any tape byte, and mendle-diff's patches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/command_line.h"
#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/tape_builder.h"
#include "support/tzx_builder.h"

using namespace test;

namespace {

// A loader, then code blocks: (name, start, data) each behind its header.
struct code_part {
    // At most ten characters, because listing_of pads the name to ten columns with an unsigned
    // subtraction.
    const char* name;
    // Address of data[0]. A record's offset in the block is its address minus this, modulo
    // 0x10000.
    unsigned start;
    // Its size goes into the header as the block length, so it also sets where the block's range
    // ends.
    bytes data;
};

// The loader's type 0 header and two bytes come first, so a search has to pass a block that is not
// code before it reaches a part. Each part then gets a type 3 header with its length and start,
// and its data under flag 0xFF. The order of parts is the tape order, which decides the winner
// when ranges overlap.
std::string tap_of(const std::vector<code_part>& parts)
{
    std::string tape = tape_header(0, "loader", 2) + tape_block(0xFF, {1, 2});
    for (const code_part& part : parts)
        tape += tape_header(3, part.name, static_cast<unsigned>(part.data.size()), part.start) +
                tape_block(0xFF, part.data);
    return tape;
}

// Holds the same parts in the same order as tap_of, so one row of expectations serves both
// formats. The blocks are joined first and tzx_file wraps them once at the end.
std::string tzx_of(const std::vector<code_part>& parts)
{
    std::string blocks = tzx_header(0, "loader", 2) + tzx_data({1, 2});
    for (const code_part& part : parts)
        blocks += tzx_header(3, part.name, static_cast<unsigned>(part.data.size()), part.start) + tzx_data(part.data);
    return tzx_file(blocks);
}

// Works on its own copy of data, so shared constants stay unchanged and calls can nest:
// with(with(more, 2, {1}), 4, {3}) sets bytes 2 and 4. It overwrites and never grows the block, so
// at + values.size() must not exceed data.size().
bytes with(bytes data, size_t at, const bytes& values)
{
    std::copy(values.begin(), values.end(), data.begin() + static_cast<long>(at));
    return data;
}

// With file null the blocks are chosen by address alone; a name narrows the run to the block so
// called, even though find stays true.
mendle::run_settings tape_run(mendle::image_kind kind, bool find, const char* file = nullptr, bool check = false)
{
    mendle::run_settings settings;
    settings.kind = kind;
    settings.find_code_block = find;
    settings.file_name = file;
    settings.check = check;
    return settings;
}

// Lists the loader and the given parts, in tape order. Rows pass just the parts the run gets to:
// once the last record is placed, later blocks are copied without a line of their own.
std::string listing_of(const std::vector<code_part>& parts)
{
    std::string listing = "Program: loader    \n";
    for (const code_part& part : parts) {
        std::string name = part.name;
        // A name such as "code" gets six spaces, which brings it to the same ten columns as
        // "loader" and its four.
        listing += "Bytes:   " + name + std::string(10 - name.size(), ' ') + "\n";
    }
    return listing;
}

}  // namespace

TEST(FindEveryBlock, EachRecordGoesToTheFirstBlockThatHoldsIt)
{
    const bytes picture = counting(16, 0x40), code = counting(8, 0x60), more = counting(8, 0xC0);
    const std::vector<code_part> three = {{"screen", 0x4000, picture}, {"code", 0x6000, code}, {"more", 0xC000, more}};
    // a range past 0xFFFF holds its wrapped part too
    const std::vector<code_part> wrapping = {{"high", 0xFFF8, counting(16)}};
    // two levels at one address: the first wins, -file: picks the second
    const std::vector<code_part> levels = {{"level1", 0x8000, counting(4, 1)}, {"level2", 0x8000, counting(4, 9)}};
    const std::string all = listing_of(three);
    struct row {
        const char* name;
        std::vector<code_part> parts;
        std::string hex;
        int status;
        std::vector<code_part> after;  // the tape written
        std::string messages;
        const char* file = nullptr;
    };
    const std::vector<row> rows = {
        {"a record into each block", three,
         hex_record(0x4001, {0xAA}) + hex_record(0x6007, {0xBB}) + hex_record(0xC000, {0xCC, 0xCD}) + end_record(), 0,
         {{"screen", 0x4000, with(picture, 1, {0xAA})}, {"code", 0x6000, with(code, 7, {0xBB})},
          {"more", 0xC000, with(more, 0, {0xCC, 0xCD})}},
         all},
        {"blocks in any order in the hex, each in its own order", three,
         hex_record(0xC002, {1}) + hex_record(0x4000, {2}) + hex_record(0xC004, {3}) + end_record(), 0,
         {{"screen", 0x4000, with(picture, 0, {2})}, {"code", 0x6000, code},
          {"more", 0xC000, with(with(more, 2, {1}), 4, {3})}},
         all},
        // once every record is placed the rest is copied, unlisted, as without -find
        {"one block patched, the rest copied", three, hex_record(0x6000, {7}) + end_record(), 0,
         {three[0], {"code", 0x6000, with(code, 0, {7})}, three[2]}, listing_of({three[0], three[1]})},
        {"out of sequence within a block", three, hex_record(0x6004, {1}) + hex_record(0x6002, {2}) + end_record(), 1,
         {three[0]}, listing_of({three[0], three[1]}) + "Line 2: Records out of sequence at 6002 > 6005\n"},
        {"past a block's end", three, hex_record(0x6007, {1, 2}) + end_record(), 1, {three[0]},
         listing_of({three[0], three[1]}) + "Line 1: Record past the end of the code block at 6007\n"},
        {"a record no block holds: the tape complete, then the message", three,
         hex_record(0x4002, {5}) + hex_record(0x5000, {6}) + end_record(), 1,
         {{"screen", 0x4000, with(picture, 2, {5})}, three[1], three[2]},
         all + "Line 2: No code block loads at 5000 on .TAP file\n"},
        {"the wrapped part of a range", wrapping, hex_record(0xFFF9, {1}) + hex_record(0x0003, {2}) + end_record(), 0,
         {{"high", 0xFFF8, with(with(counting(16), 1, {1}), 11, {2})}}, listing_of(wrapping)},
        {"overlapping ranges: the first wins", levels, hex_record(0x8001, {0x77}) + end_record(), 0,
         {{"level1", 0x8000, with(counting(4, 1), 1, {0x77})}, levels[1]},
         listing_of({levels[0]}) +
             "Warning: 8001 is loaded by level1 and level2; the first takes it, -file:level2 picks the other\n"},
        {"-file: picks the second", levels, hex_record(0x8001, {0x77}) + end_record(), 0,
         {levels[0], {"level2", 0x8000, with(counting(4, 9), 1, {0x77})}}, listing_of(levels), "LEVEL2"},
        {"-file: and no such name: the tape copied", levels, hex_record(0x8001, {0x77}) + end_record(), 1, levels,
         listing_of(levels) + "No file level3 on .TAP file\nFiles: level1 level2\n", "level3"},
        {"-file: holds the records to its block", levels, hex_record(0x8003, {1, 2}) + end_record(), 1, {levels[0]},
         listing_of(levels) + "Line 1: Record past the end of the code block at 8003\n", "level2"},
    };
    for (const row& r : rows) {
        for (bool tzx : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (tzx ? " .TZX" : " .TAP"));
            std::string in = tzx ? tzx_of(r.parts) : tap_of(r.parts);
            std::string written = tzx ? tzx_of(r.after) : tap_of(r.after);
            std::string messages = r.messages;
            if (tzx)
                for (size_t at; (at = messages.find(".TAP file")) != std::string::npos;)
                    messages.replace(at, 9, ".TZX file");
            patch_result result =
                patch_in_process(tape_run(tzx ? mendle::image_kind::tzx : mendle::image_kind::tap, true, r.file), in, r.hex);
            EXPECT_EQ(result.status, r.status);
            EXPECT_EQ(result.messages, messages);
            if (r.status == 0 || r.messages.find("No ") != std::string::npos) {
                EXPECT_TRUE(result.output == written);
            } else {  // stopped inside a block: what came before it stays
                EXPECT_EQ(result.output.substr(0, written.size()), written);
                EXPECT_LT(result.output.size(), in.size());
            }
            if (r.status == 0 && !tzx) {
                EXPECT_TRUE(tape_checksums_valid(result.output));
            }
        }
    }
}

// Every message of the hex text comes before any tape byte is written.
TEST(FindEveryBlock, TheHexIsCheckedBeforeTheTape)
{
    const std::vector<code_part> parts = {{"code", 0x6000, counting(8)}};
    // A valid record comes first in every row, so a run that patched while still reading would
    // have written tape bytes before it met the bad text.
    const std::string good = hex_record(0x6000, {1});
    struct row {
        const char* name;
        std::string hex;
        int status;
        std::string messages;
    };
    // The checksum row needs 9D, since 01 + 60 + 01 + 00 + 01 = 63, and has 99. The type 4 record
    // has a correct checksum, so its type alone is refused. No listing is expected in the
    // messages, because the tape has not been read yet.
    const std::vector<row> rows = {
        {"a bad digit", good + ":01600100x" + end_record(), 2, "Funny hex letter x\n"},
        {"a checksum", good + ":016001000199\n" + end_record(), 2, "Line 2: Checksum error"},
        {"a record type", good + ":020000040010EA\n" + end_record(), 1, "Line 2: Funny record type 4\n"},
        {"the text ending early", good, 1, "Premature EOF; colon missing\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        patch_result result = patch_in_process(tape_run(mendle::image_kind::tap, true), tap_of(parts), r.hex);
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.messages, r.messages);
    }
    // 16 MiB of empty lines plus one more holds no record at all, so the size alone has to cause
    // the refusal.
    std::string huge(16 << 20, '\n');
    patch_result too_large = patch_in_chunks(tape_run(mendle::image_kind::tap, true), tap_of(parts), huge + "\n", 0);
    EXPECT_EQ(too_large.status, 1);
    EXPECT_EQ(too_large.messages, "Hex file too large for -find\n");
}

// -check lists the blocks in tape order, each in its byte order.
TEST(FindEveryBlock, CheckListsInTapeOrder)
{
    // The higher address comes first on the tape and second in the hex, so tape order differs from
    // both address order and hex order.
    const std::vector<code_part> parts = {{"one", 0x6000, counting(4)}, {"two", 0x4000, counting(4)}};
    const std::string hex = hex_record(0x4001, {0x41}) + hex_record(0x6002, {0x62}) + end_record();
    patch_result result = check_in_process(tape_run(mendle::image_kind::tap, true, nullptr, true), tap_of(parts), hex);
    EXPECT_EQ(result.status, 4);
    // Each line is the address, the tape's byte and the hex's byte: offset 2 of counting(4) is 02,
    // and the record asks for 62.
    EXPECT_EQ(result.output, "6002 02 62\n4001 01 41\n");
}

// mendle-diff: every block's differences at its own addresses, and the
// round trip through mendle gives the modified tape.
TEST(FindEveryBlock, MendleDiffMakesThePatch)
{
    const bytes code = counting(8, 0x60), more = counting(8, 0xC0);
    // "again" covers the same range as "code". A record for 0x6000 goes to "code", so a change in
    // "again" can be patched only when it is picked by name.
    const std::vector<code_part> parts = {{"code", 0x6000, code}, {"more", 0xC000, more}, {"again", 0x6000, code}};
    struct row {
        const char* name;
        std::vector<code_part> modified;
        int status;
        std::string hex;  // or the message
        const char* file = nullptr;
    };
    const std::vector<row> rows = {
        {"two blocks", {{"code", 0x6000, with(code, 1, {1})}, {"more", 0xC000, with(more, 7, {2})}, parts[2]}, 0,
         hex_record(0x6001, {1}) + hex_record(0xC007, {2}) + end_record()},
        {"a block an earlier one holds", {parts[0], parts[1], {"again", 0x6000, with(code, 0, {3})}}, 1,
         "Images differ where no patch can reach, at offset "},
        {"-file: a later block", {parts[0], parts[1], {"again", 0x6000, with(code, 0, {3})}}, 0,
         hex_record(0x6000, {3}) + end_record(), "again"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The same settings drive the diff and the patch, so a name that selects a block for one
        // selects it for the other.
        mendle::run_settings settings = tape_run(mendle::image_kind::tap, true, r.file);
        patch_result made = diff_in_process(settings, tap_of(parts), tap_of(r.modified));
        EXPECT_EQ(made.status, r.status);
        if (r.status != 0) {
            // The row holds just the start of the message, as the offset follows it. With no patch
            // made, there is no round trip to run.
            EXPECT_EQ(made.messages.substr(0, r.hex.size()), r.hex);
            continue;
        }
        EXPECT_EQ(made.output, r.hex);
        patch_result applied = patch_in_process(settings, tap_of(parts), made.output);
        EXPECT_EQ(applied.status, 0) << applied.messages;
        EXPECT_TRUE(applied.output == tap_of(r.modified));
    }
}

// The option word is accepted in capitals, while the name after the colon keeps its case and its
// space. An empty name makes the whole command line fail.
TEST(FindEveryBlock, FileTakesAName)
{
    const char* with_name[] = {"mendle", "-tap", "-FILE:Level 2", "in"};
    mendle::run_settings settings;
    ASSERT_TRUE(mendle::read_command_line(4, with_name, settings));
    EXPECT_STREQ(settings.file_name, "Level 2");
    const char* empty[] = {"mendle", "-tap", "-file:", "in"};
    mendle::run_settings none;
    EXPECT_FALSE(mendle::read_command_line(4, empty, none));
}

// A .TAP code block that -find or -file: gives a record must be there
// whole: cut short it is refused as a .TZX one is, never padded.
TEST(Find, ATapeCutShortInsideTheChosenBlock)
{
    const std::string tape = tap_of({{"level1", 0x8000, counting(8, 1)}});
    const std::string cut = tape.substr(0, tape.size() - 4);  // three data bytes and the checksum gone
    for (const char* file : {static_cast<const char*>(nullptr), "level1"}) {
        SCOPED_TRACE(file ? "-file:" : "-find");
        for (uint16_t address : {0x8001, 0x8006}) {  // before the cut and past it
            patch_result result =
                patch_in_process(tape_run(mendle::image_kind::tap, true, file), cut, hex_record(address, {0x77}) + end_record());
            EXPECT_EQ(result.status, 3);
            EXPECT_EQ(result.messages, "Program: loader    \nBytes:   level1    \nPremature EOF on .TAP file\n");
        }
    }
}
