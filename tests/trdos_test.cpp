// TR-DOS disks in-process, .TRD and .SCL alike: each record in the first
// 'C' file that loads its address, -file:, the messages, -check, and
// mendle-diff's patches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/trdos_builder.h"

using namespace test;

namespace {

// A 'B' file has no load address to match, so its start value of 10 never attracts a record; only
// -file: reaches it.
const trdos_part boot = {"boot", 'B', 10, 10, sectors_of(1, 0xB0)};
// 4000 bytes in 16 sectors: it crosses from track 1 into track 2
const trdos_part code = {"game", 'C', 0x6000, 4000, sectors_of(16, 0x10)};
// Its 300 bytes load at 0xC000 to 0xC12B, and the rest of its two sectors lies outside the file.
const trdos_part more = {"more", 'C', 0xC000, 300, sectors_of(2, 0x70)};
// Loads inside the range of game, 0x6000 to 0x6F9F, so without -file: every address it holds
// belongs to game when that comes first.
const trdos_part level = {"level2", 'C', 0x6000, 256, sectors_of(1, 0x22)};

// Overwrites in place and keeps the length, provided the new bytes end within the data; past the
// end the string would grow and shift whatever follows in an image.
std::string changed(std::string data, size_t at, const std::string& with)
{
    return data.replace(at, with.size(), with);
}

// Works on a copy and leaves name, start and length alone, so the catalogue entry stays the same.
// The offset is the address less the start: 0x6001 in game is offset 1.
trdos_part with_data(trdos_part part, size_t at, const std::string& bytes)
{
    part.data = changed(part.data, at, bytes);
    return part;
}

// A null file means no -file:, so the load addresses choose the file for each record.
mendle::run_settings disk_run(bool scl, const char* file = nullptr, bool check = false)
{
    mendle::run_settings settings;
    settings.kind = scl ? mendle::image_kind::scl : mendle::image_kind::trd;
    settings.file_name = file;
    settings.check = check;
    return settings;
}

std::string image_of(bool scl, const std::vector<trdos_part>& parts)
{
    return scl ? scl_image(parts) : trd_image(parts);
}

}  // namespace

TEST(Trdos, EachRecordGoesToTheFileThatLoadsIt)
{
    const std::vector<trdos_part> disk = {boot, code, more};
    trdos_part deleted = code;
    deleted.deleted = true;
    // 8 KiB from 0xF000: its range wraps to 0x0000-0x0FFF
    const trdos_part wraps = {"wraps", 'C', 0xF000, 8192, sectors_of(32, 0)};
    const trdos_part odd_name = {std::string("a\0b\x7F", 4), 'C', 0x9000, 256, sectors_of(1, 0)};
    struct row {
        const char* name;
        std::vector<trdos_part> parts;
        std::string hex;
        int status;
        std::vector<trdos_part> after;  // none: the output is empty
        std::string messages;
        const char* file = nullptr;
        uint16_t base = 0x8000;
    };
    const std::vector<row> rows = {
        {"a record into each file", disk,
         hex_record(0x6F9F, {0xAA}) + hex_record(0xC12A, {0xBB, 0xCC}) + end_record(), 0,
         {boot, with_data(code, 3999, "\xAA"), with_data(more, 298, "\xBB\xCC")},
         "File:    game.C 24576,4000\nFile:    more.C 49152,300\n"},
        {"overlapping files: the first wins", {boot, code, level}, hex_record(0x6001, {0x99}) + end_record(), 0,
         {boot, with_data(code, 1, "\x99"), level},
         "Warning: 6001 is loaded by game.C and level2.C; the first takes it, -file:level2.C picks the other\n"
         "File:    game.C 24576,4000\n"},
        {"-file: picks the other", {boot, code, level}, hex_record(0x6001, {0x99}) + end_record(), 0,
         {boot, code, with_data(level, 1, "\x99")}, "File:    level2.C 24576,256\n", "LEVEL2.c"},
        {"-file: a 'B' file from -b", disk, hex_record(0x1002, {0x42}) + end_record(), 0,
         {with_data(boot, 2, "\x42"), code, more}, "File:    boot.B 10,10\n", "boot", 0x1000},
        {"a deleted entry is passed over", {boot, deleted, more}, hex_record(0x6000, {1}) + end_record(), 1, {},
         "Line 1: No file loads at 6000 on .TRD file\n"},
        {"past a file's end", disk, hex_record(0xC12B, {1, 2, 3}) + end_record(), 1, {},
         "Line 1: Record past the end of more.C at c12b\n"},
        {"out of sequence", disk, hex_record(0x6010, {1}) + hex_record(0x6004, {2}) + end_record(), 1, {},
         "File:    game.C 24576,4000\nLine 2: Records out of sequence at 6004 > 6011\n"},
        {"-file: below its first address", disk, hex_record(0x5FFF, {1}) + end_record(), 1, {},
         "Line 1: Records out of sequence at 5fff > 6000\n", "game"},
        {"no such name", disk, end_record(), 1, {}, "No file nothing on .TRD file\nFiles: boot.B game.C more.C\n", "nothing"},
        {"a range that wraps, in its byte order", {boot, wraps}, hex_record(0xF000, {1}) + hex_record(0x0010, {2}) + end_record(),
         0, {boot, with_data(with_data(wraps, 0, "\x01"), 0x1010, "\x02")}, "File:    wraps.C 61440,8192\n"},
        {"the same named", {boot, wraps}, hex_record(0xF000, {1}) + hex_record(0x0010, {2}) + end_record(), 0,
         {boot, with_data(with_data(wraps, 0, "\x01"), 0x1010, "\x02")}, "File:    wraps.C 61440,8192\n", "wraps"},
        {"named, out of sequence past the wrap", {boot, wraps}, hex_record(0x0010, {2}) + hex_record(0xF005, {1}) + end_record(),
         1, {}, "File:    wraps.C 61440,8192\nLine 2: Records out of sequence at f005 > 11\n", "wraps"},
        {"a name shown as it is stored", {boot, odd_name}, hex_record(0x9000, {5}) + end_record(), 0,
         {boot, with_data(odd_name, 0, "\x05")}, "File:    a\\x00b\\x7F.C 36864,256\n"},
        {"a type 4 record", disk, ":020000040010EA\n" + end_record(), 1, {}, "Line 1: Funny record type 4\n"},
        {"an end record alone changes nothing", disk, end_record(), 0, disk, ""},
    };
    for (const row& r : rows) {
        for (bool scl : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (scl ? " .SCL" : " .TRD"));
            mendle::run_settings settings = disk_run(scl, r.file);
            settings.base_address = r.base;
            std::string messages = r.messages;
            if (scl)
                for (size_t at; (at = messages.find(".TRD file")) != std::string::npos;)
                    messages.replace(at, 9, ".SCL file");
            patch_result result = patch_in_process(settings, image_of(scl, r.parts), r.hex);
            EXPECT_EQ(result.status, r.status);
            EXPECT_EQ(result.messages, messages);
            EXPECT_TRUE(result.output == (r.after.empty() ? std::string() : image_of(scl, r.after)));
        }
    }
}

TEST(Trdos, ListsEachFileOnceAndChecks)
{
    const std::vector<trdos_part> disk = {boot, code, more};
    // The records go to more, then game, then more again. Going back to a lower address is allowed
    // between files, since order counts within each file, and the return to more does not list it
    // twice.
    const std::string hex = hex_record(0xC000, {1}) + hex_record(0x6000, {2}) + hex_record(0xC002, {3}) + end_record();
    patch_result result = patch_in_process(disk_run(false), trd_image(disk), hex);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.messages, "File:    more.C 49152,300\nFile:    game.C 24576,4000\n");
    // Each line gives the address, the byte in the image and the byte in the patch. The third byte
    // of more is 0x72, since its data counts up from 0x70. Status 4 reports that differences were
    // found.
    patch_result listed = check_in_process(disk_run(true, nullptr, true), scl_image(disk), hex);
    EXPECT_EQ(listed.status, 4);
    EXPECT_EQ(listed.output, "C000 70 01\n6000 10 02\nC002 72 03\n");
    // the patched archive checks clean against its own patch
    patch_result patched = patch_in_process(disk_run(true), scl_image(disk), hex);
    // Once the image already holds every patched byte, the same check returns 0.
    EXPECT_EQ(check_in_process(disk_run(true, nullptr, true), patched.output, hex).status, 0);
}

TEST(Trdos, BrokenImagesStop)
{
    const std::vector<trdos_part> disk = {boot, code, more};
    const std::string patch = hex_record(0x6000, {1}) + end_record();
    std::string wrong_id = trd_image(disk);
    // 0x8E7 is offset 0xE7 in the ninth sector of track 0, where TR-DOS keeps its id byte.
    wrong_id[0x8E7] = 0;
    trdos_part too_long = more;
    // Two sectors hold 512 bytes, so a length of 600 contradicts the entry's own sector count.
    too_long.length = 600;  // more than its two sectors
    struct row {
        const char* name;
        bool scl;
        std::string image;
        int status;
        std::string messages;
    };
    // The catalogue and disk information take nine sectors, 2304 bytes, and 2303 is one short. The
    // third image keeps track 0 (4096 bytes), the boot sector (256) and 1000 of the 4000 bytes of
    // game. The byte to patch is there, but the file must be complete. SINC agrees with the
    // signature as far as it goes, so it counts as cut short, while SINCLAIX is a different file.
    const std::vector<row> rows = {
        {"shorter than the catalogue", false, trd_image(disk).substr(0, 2303), 1, "Not a .TRD file\n"},
        {"no TR-DOS id", false, wrong_id, 1, "Not a .TRD file\n"},
        {"a file past the image's end", false, trd_image(disk).substr(0, 4096 + 256 + 1000), 3,
         "Premature EOF on .TRD file\n"},
        {"larger than 1 MiB", false, trd_image(disk) + std::string(1 << 20, '\0'), 3, "Bad .TRD file\n"},
        {"not SINCLAIR", true, "SINCLAIX" + scl_image(disk).substr(8), 1, "Not a .SCL file\n"},
        {"a signature cut short", true, "SINC", 3, "Premature EOF on .SCL file\n"},
        {"without its sum", true, scl_image(disk).substr(0, scl_image(disk).size() - 2), 3,
         "Premature EOF on .SCL file\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        patch_result result = patch_in_process(disk_run(r.scl), r.image, patch);
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.messages, r.messages);
        // Even a fault at the very end of the input, such as the missing sum, must leave no
        // partial image behind.
        EXPECT_EQ(result.output, "");
    }
    // The record goes to the file with the bad length, so the entry is put to use.
    patch_result bad = patch_in_process(disk_run(false), trd_image({boot, code, too_long}), hex_record(0xC000, {1}) + end_record());
    EXPECT_EQ(bad.messages, "Bad .TRD file\n");
}

TEST(Trdos, MendleDiffMakesThePatchBack)
{
    const std::vector<trdos_part> disk = {boot, code, more, level};
    for (bool scl : {false, true}) {
        SCOPED_TRACE(scl ? ".SCL" : ".TRD");
        const std::string original = image_of(scl, disk);
        const std::string modified = image_of(scl, {boot, with_data(code, 5, "\x55\x56"), with_data(more, 299, "\x77"), level});
        mendle::run_settings settings = disk_run(scl);
        patch_result made = diff_in_process(settings, original, modified);
        ASSERT_EQ(made.status, 0) << made.messages;
        EXPECT_EQ(made.output, hex_record(0x6005, {0x55, 0x56}) + hex_record(0xC12B, {0x77}) + end_record());
        patch_result applied = patch_in_process(settings, original, made.output);
        EXPECT_TRUE(applied.output == modified);
        // a byte an earlier file holds, or the boot file, cannot be reached
        for (const std::string& other : {image_of(scl, {boot, code, more, with_data(level, 0, "\x01")}),
                                         image_of(scl, {with_data(boot, 0, "\x01"), code, more, level})}) {
            patch_result refused = diff_in_process(settings, original, other);
            EXPECT_EQ(refused.status, 1);
            EXPECT_EQ(refused.messages.substr(0, 50), "Images differ where no patch can reach, at offset ");
        }
        // the second line names the file -file: would reach it in
        patch_result shadowed = diff_in_process(settings, original, image_of(scl, {boot, code, more, with_data(level, 0, "\x01")}));
        EXPECT_EQ(shadowed.messages.substr(shadowed.messages.find('\n') + 1),
                  "The difference is in level2.C: give -file:level2.C\n");
        // -file: reaches the named file alone
        mendle::run_settings named = disk_run(scl, "level2");
        const std::string level_changed = image_of(scl, {boot, code, more, with_data(level, 0, "\x01")});
        patch_result by_name = diff_in_process(named, original, level_changed);
        ASSERT_EQ(by_name.status, 0) << by_name.messages;
        EXPECT_EQ(by_name.output, hex_record(0x6000, {1}) + end_record());
    }
    // an archive whose sum is wrong: a patch applied already changes
    // nothing, its sum included, so the diff between the two is none
    std::string stale_sum = scl_image(disk);
    stale_sum.back() ^= 1;
    patch_result again = patch_in_process(disk_run(true), stale_sum, hex_record(0x6000, {0x10}) + end_record());
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.output == stale_sum);
}
