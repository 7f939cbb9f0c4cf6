// .DSK images and the CP/M file system over them: sectors found by ID in
// interleaved tracks, the format the first sectors tell, the directory
// and where a scattered file's bytes lie.
#include <gtest/gtest.h>

#include <string>

#include "disk/cpm_files.h"
#include "disk/dsk_image.h"
#include "io/fatal_stop.h"
#include "support/dsk_builder.h"
#include "support/hex_builder.h"
#include "support/run_in_process.h"

using namespace test;

namespace {

// A CPC data disk (no reserved track, 1 KiB blocks of two sectors): the
// directory in blocks 0-1, GAME.COM in blocks 5, 3 and 9, 3 KiB long.
// With stale, a later entry of the same name and extent that CP/M does
// not read.
std::string cpc_data_disk(bool extended, std::vector<unsigned> order = {0, 5, 1, 6, 2, 7, 3, 8, 4},
                          bool stale = false)
{
    dsk_layout layout;
    layout.extended = extended;
    layout.order = order;
    return dsk_image_of(layout, [stale](unsigned track, unsigned sector) {
        unsigned logical = track * 9 + sector;
        if (logical == 0) {
            std::string entry(32, '\0');
            entry.replace(1, 11, "GAME    COM");
            entry[9] = static_cast<char>('C' | 0x80);  // an attribute bit, masked off
            entry[15] = 24;                             // records of 128 bytes
            entry[16] = 5;
            entry[17] = 3;
            entry[18] = 9;
            std::string later = entry;
            later[16] = 11;
            return entry + (stale ? later : std::string(32, '\xE5')) + std::string(512 - 64, '\xE5');
        }
        if (logical < 4)
            return std::string(512, '\xE5');  // the rest of the directory, unused
        // each block's first byte says which block it is
        return std::string(1, static_cast<char>(0x40 + logical / 2)) + std::string(511, static_cast<char>(logical));
    });
}

}  // namespace

TEST(Dsk, FindsAScatteredFileThroughItsBlocks)
{
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "standard");
        const std::string image = cpc_data_disk(extended);
        mendle::cpm_disk disk = mendle::read_cpm_disk(image);
        EXPECT_EQ(disk.container.tracks, 40u);
        EXPECT_EQ(disk.format.reserved_tracks, 0u);
        EXPECT_EQ(disk.format.first_id, 0xC1u);
        std::vector<mendle::cpm_file> files = mendle::read_cpm_directory(disk);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(mendle::cpm_shown_name(files[0]), "GAME.COM");
        EXPECT_EQ(files[0].length, 3072u);
        EXPECT_EQ(files[0].blocks, (std::vector<unsigned>{5, 3, 9}));
        // block 5 is logical sectors 10-11, block 3 sectors 6-7, block 9 sectors 18-19
        EXPECT_EQ(image[mendle::cpm_byte_at(disk, files[0], 0)], 0x45);
        EXPECT_EQ(image[mendle::cpm_byte_at(disk, files[0], 1024)], 0x43);
        EXPECT_EQ(image[mendle::cpm_byte_at(disk, files[0], 2048)], 0x49);
        EXPECT_EQ(image[mendle::cpm_byte_at(disk, files[0], 2048 + 600)], 19);
    }
}

// Reading the image succeeds even when a sector is unusable; the stop comes when that sector is
// asked for. The expected statuses keep two kinds apart: broken_io for a sector that is not there,
// refused for one that is there but not acceptable.
TEST(Dsk, SectorsJudgedWhereTheyAreNeeded)
{
    std::string image = cpc_data_disk(false);
    mendle::dsk_image disk = mendle::read_dsk(image);
    // Turns a fatal_stop into its status. A call that returns normally yields success, so a stop
    // that never happens shows up as a mismatch.
    auto stop_of = [&](auto run) {
        // message_fd is shared by the whole process, so it is put back after the call; otherwise
        // later tests would lose their messages too.
        int saved = mendle::message_fd;
        mendle::message_fd = -1;  // messages are dropped here
        mendle::exit_status status = mendle::exit_status::success;
        try {
            run();
        } catch (const mendle::fatal_stop& stop) {
            status = stop.status;
        }
        mendle::message_fd = saved;
        return status;
    };
    // Nine IDs from 0xC1 end at 0xC9, so 0xCA is the first one absent from the track.
    EXPECT_EQ(stop_of([&] { mendle::dsk_sector_at(disk, image.size(), 0, 0xCA, 512); }), mendle::exit_status::broken_io);
    // The disk has 40 tracks, so the track is missing here although the ID is a valid one.
    EXPECT_EQ(stop_of([&] { mendle::dsk_sector_at(disk, image.size(), 99, 0xC1, 512); }), mendle::exit_status::broken_io);
    // The index is the sector's place in the track, not its ID order: interleaving puts ID 0xC6
    // second. The next check has to ask for that ID to meet the flagged sector.
    disk.track_list[0].sectors[1].st2 = 0x20;  // a data error
    EXPECT_EQ(stop_of([&] { mendle::dsk_sector_at(disk, image.size(), 0, 0xC6, 512); }), mendle::exit_status::refused);
    EXPECT_EQ(stop_of([&] { mendle::read_dsk("SOMETHING ELSE"); }), mendle::exit_status::refused);
}

namespace {

// Where a byte of the file of the given index lies.
size_t byte_of(const std::string& image, size_t file, uint32_t offset)
{
    mendle::cpm_disk disk = mendle::read_cpm_disk(image);
    return mendle::cpm_byte_at(disk, mendle::read_cpm_directory(disk)[file], offset);
}


// GAME.COM's bytes on the disk of cpc_data_disk, through blocks 5, 3 and 9.
size_t game_byte(const std::string& image, uint32_t offset)
{
    return byte_of(image, 0, offset);
}

// With no name, the file is picked by the address of each record; with a name, that file is used.
mendle::run_settings dsk_run(const char* file = nullptr)
{
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::dsk;
    settings.file_name = file;
    return settings;
}

// One -dsk run and all it must give.
struct dsk_case {
    const char* name;
    std::string image, hex;
    int status;
    std::string output, messages;
    // The last two members have defaults so that a case names a file or a base address only when
    // it depends on them.
    const char* file = nullptr;
    uint16_t base = 0x8000;
};

void expect_dsk_cases(const std::vector<dsk_case>& cases)
{
    for (const dsk_case& c : cases) {
        SCOPED_TRACE(c.name);
        mendle::run_settings settings = dsk_run(c.file);
        settings.base_address = c.base;
        patch_result result = patch_in_process(settings, c.image, c.hex);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.messages, c.messages);
        // Compared through EXPECT_TRUE so that a mismatch does not print two whole disk images.
        // Failing cases expect an empty output, so a refused patch must not leave a partly changed
        // image behind.
        EXPECT_TRUE(result.output == c.output);
    }
}

}  // namespace

TEST(Dsk, PatchesTheFileThatLoadsTheAddress)
{
    const std::string image = cpc_data_disk(false);
    std::string expected = image;
    expected[game_byte(image, 1025)] = '\x11';
    expected[game_byte(image, 2047)] = '\x22';
    expected[game_byte(image, 2048)] = '\x33';
    expect_dsk_cases({
        {"across two scattered blocks", image,
         hex_record(0x0501, {0x11}) + hex_record(0x08FF, {0x22, 0x33}) + end_record(), 0, expected,
         "File:    GAME.COM 256,3072\n"},
        {"-file: by name, any case", image, hex_record(0x0501, {0x11}) + end_record(), 0,
         [&] { std::string e = image; e[game_byte(image, 1025)] = '\x11'; return e; }(), "File:    GAME.COM 256,3072\n",
         "game.com"},
        {"past the file's end", image, hex_record(0x0CFF, {1, 2}) + end_record(), 1, "",
         "Line 1: Record past the end of GAME.COM at cff\n"},
        {"no file", image, hex_record(0x9000, {1}) + end_record(), 1, "", "Line 1: No file loads at 9000 on .DSK file\n"},
        {"no such name", image, end_record(), 1, "", "No file nothing on .DSK file\nFiles: GAME.COM\n", "nothing"},
        {"not a .DSK file", "MV - CPX" + image.substr(8), end_record(), 1, "", "Not a .DSK file\n"},
    });
}

// The way back adds 0x100 to each file offset: 10 becomes 0x010A and 3000, which is 0xBB8, becomes
// 0x0CB8. Applying the result to the original must give the modified image again.
TEST(Dsk, MendleDiffMakesThePatchBack)
{
    const std::string image = cpc_data_disk(true);
    std::string modified = image;
    modified[game_byte(image, 10)] = '\x5A';
    modified[game_byte(image, 3000)] = '\x5B';
    patch_result made = diff_in_process(dsk_run(), image, modified);
    ASSERT_EQ(made.status, 0) << made.messages;
    EXPECT_EQ(made.output, hex_record(0x010A, {0x5A}) + hex_record(0x0CB8, {0x5B}) + end_record());
    patch_result applied = patch_in_process(dsk_run(), image, made.output);
    EXPECT_TRUE(applied.output == modified);
    std::string directory_changed = image;
    // The 5 KiB is counted in the image, back from where the file's first byte lies. Records can
    // only address bytes of a file, so a difference here has to make the diff fail.
    directory_changed[game_byte(image, 0) - 5 * 1024] ^= 1;  // a byte outside the file's data
    EXPECT_EQ(diff_in_process(dsk_run(), image, directory_changed).status, 1);
}

TEST(Dsk, HeadersCommandFilesAndProtection)
{
    const std::string image = plus3_disk();
    auto with = [&](std::initializer_list<std::pair<size_t, char>> bytes) {
        std::string out = image;
        for (auto [at, value] : bytes)
            out[at] = value;
        return out;
    };
    // DATA.DAT's sector flagged with a data error: a patch that does not reach it works
    std::string protected_disk = image;
    {
        mendle::dsk_image disk = mendle::read_dsk(image);
        size_t data_sector = byte_of(image, 3, 0);
        for (size_t t = 0; t < disk.track_list.size(); ++t)
            for (size_t i = 0; i < disk.track_list[t].sectors.size(); ++i)
                if (disk.track_list[t].sectors[i].at == data_sector)
                    protected_disk[256 + t * (256 + 9 * 512) + 0x18 + i * 8 + 5] = 0x20;  // ST2
    }
    expect_dsk_cases({
        {"a +3DOS code file after its header", image, hex_record(0x8005, {0x55}) + end_record(), 0,
         with({{byte_of(image, 0, 128 + 5), '\x55'}}), "File:    CODE.BIN 32768,200\n"},
        {"an AMSDOS binary after its header", image, hex_record(0x9063, {0x66}) + end_record(), 0,
         with({{byte_of(image, 1, 128 + 99), '\x66'}}), "File:    AMS.BIN 36864,100\n"},
        {"a command file of two entries across tracks", image, hex_record(0x4100, {0x77}) + end_record(), 0,
         with({{byte_of(image, 2, 0x4000), '\x77'}}), "File:    BIG.COM 256,17408\n"},
        {"two files in one patch", image, hex_record(0x4100, {0x77}) + hex_record(0x8005, {0x55}) + end_record(), 0,
         with({{byte_of(image, 2, 0x4000), '\x77'}, {byte_of(image, 0, 128 + 5), '\x55'}}),
         "File:    BIG.COM 256,17408\nFile:    CODE.BIN 32768,200\n"},
        {"past the +3DOS length", image, hex_record(0x80C7, {1, 2}) + end_record(), 1, "",
         "Line 1: Record past the end of CODE.BIN at 80c7\n"},
        {"-file: of a headerless file, from -b", image, hex_record(0x1003, {0x44}) + end_record(), 0,
         with({{byte_of(image, 3, 3), '\x44'}}), "File:    DATA.DAT\n", "data.dat", 0x1000},
        {"a protected sector not reached", protected_disk, hex_record(0x8005, {0x55}) + end_record(), 0,
         [&] { std::string out = protected_disk; out[byte_of(image, 0, 133)] = '\x55'; return out; }(),
         "File:    CODE.BIN 32768,200\n"},
        {"a protected sector reached", protected_disk, hex_record(0x1003, {0x44}) + end_record(), 1, "",
         "File:    DATA.DAT\nUnsupported .DSK file\n", "DATA.DAT", 0x1000},
    });
}

// A +3 or PCW disk whose format record says two sides one after the other.
TEST(Dsk, TwoSidesOneAfterTheOtherAreNotRead)
{
    dsk_layout layout;
    layout.first_id = 1;
    layout.tracks = 2;
    // The record's length is given explicitly because it contains zero bytes; built from the
    // literal alone, the string would stop at the first of them. The sector keeps its 512 bytes,
    // as ten are replaced by ten.
    std::string image = dsk_image_of(layout, [](unsigned track, unsigned sector) {
        std::string bytes(512, '\0');
        if (track == 0 && sector == 0)
            bytes.replace(0, 10, std::string("\x03\x02\x28\x09\x02\x01\x03\x02\x00\x00", 10));
        return bytes;
    });
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::dsk;
    // The patch itself is well formed, so the refusal can only come from the disk's format.
    patch_result result = patch_in_process(settings, image, hex_record(0x0100, {1}) + end_record());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.messages, "Unsupported .DSK file\n");
}

namespace {

// The sector entry whose data lies at data_at: ST2 and the cylinder its ID
// names are in it.
size_t sector_entry_of(const std::string& image, size_t data_at)
{
    mendle::dsk_image disk = mendle::read_dsk(image);
    for (size_t t = 0; t < disk.track_list.size(); ++t)
        for (size_t i = 0; i < disk.track_list[t].sectors.size(); ++i)
            if (disk.track_list[t].sectors[i].at <= data_at && data_at < disk.track_list[t].sectors[i].at + 512)
                return 256 + t * (256 + 9 * 512) + 0x18 + i * 8;
    return 0;
}

// The +3 disk with a format record written in its first sector.
std::string plus3_disk_with_record(const std::string& record)
{
    std::string image = plus3_disk();
    image.replace(512, record.size(), record);  // ID 1 is listed first on track 0
    return image;
}

}  // namespace

// Numbers no disk has are refused before any sum is made of them; a disk
// of another file system is not this tool's; the format is told by the
// lowest ID, whatever the interleave; a sector is found on the cylinder
// its ID names; of two entries of one extent the first is the file's.
TEST(Dsk, BadAndForeignDisksAreRefused)
{
    const std::string plus3_record("\x00\x00\x28\x09\x02\x01\x03\x02\x2A\x52", 10);
    auto record_with = [&](size_t at, unsigned value) {
        std::string record = plus3_record;
        record[at] = static_cast<char>(value);
        return plus3_disk_with_record(record);
    };
    const std::string patch = hex_record(0x8005, {0x55}) + end_record();
    const std::string code_file = "File:    CODE.BIN 32768,200\n";
    std::string fat = plus3_disk_with_record(std::string("\xEB\x3C\x90MSDOS5.0\x00\x02\x02\x01\x00", 16));
    std::string rotated = cpc_data_disk(false, {7, 3, 8, 4, 0, 5, 1, 6, 2});
    std::string other_cylinder = cpc_data_disk(false);
    for (unsigned i = 0; i < 9; ++i)  // track 1, which holds block 5
        other_cylinder[256 + (256 + 9 * 512) + 0x18 + i * 8] = 3;
    std::string stale = cpc_data_disk(false, {0, 5, 1, 6, 2, 7, 3, 8, 4}, true);
    expect_dsk_cases({
        {"a +3 format record", plus3_disk_with_record(plus3_record), patch, 0,
         [&] { std::string e = plus3_disk_with_record(plus3_record); e[byte_of(e, 0, 133)] = '\x55'; return e; }(),
         code_file},
        {"a sector size shift of 25", record_with(4, 25), patch, 3, "", "Bad .DSK file\n"},
        {"a sector size shift of 0xFF", record_with(4, 0xFF), patch, 3, "", "Bad .DSK file\n"},
        {"a sector size shift of 32", record_with(4, 32), patch, 3, "", "Bad .DSK file\n"},
        {"a block shift of 0xFF", record_with(6, 0xFF), patch, 3, "", "Bad .DSK file\n"},
        {"blocks smaller than sectors", record_with(4, 5), patch, 3, "", "Bad .DSK file\n"},
        {"no sectors a track", record_with(3, 0), patch, 3, "", "Bad .DSK file\n"},
        {"no tracks", record_with(2, 0), patch, 3, "", "Bad .DSK file\n"},
        {"no directory", record_with(7, 0), patch, 3, "", "Bad .DSK file\n"},
        {"every track reserved", record_with(5, 40), patch, 3, "", "Bad .DSK file\n"},
        {"sides of no known kind", record_with(1, 3), patch, 3, "", "Bad .DSK file\n"},
        {"a FAT file system", fat, patch, 1, "", "Unsupported .DSK file\n"},
        {"a CPC data disk whose track 0 lists C8 first", rotated, hex_record(0x0100, {0x11}) + end_record(), 0,
         [&] { std::string e = rotated; e[byte_of(rotated, 0, 0)] = '\x11'; return e; }(),
         "File:    GAME.COM 256,3072\n"},
        {"IDs that name another cylinder", other_cylinder, hex_record(0x0100, {0x11}) + end_record(), 3, "",
         "File:    GAME.COM 256,3072\nBad .DSK file\n"},
        {"the first of two entries for one extent", stale, hex_record(0x0100, {0x11}) + end_record(), 0,
         [&] { std::string e = stale; e[byte_of(cpc_data_disk(false), 0, 0)] = '\x11'; return e; }(),
         "File:    GAME.COM 256,3072\n"},
    });
}

// A candidate with a sector that cannot be read takes no record there,
// as mendle stops at one: mendle-diff makes the patch of the rest.
TEST(Dsk, MendleDiffPassesSectorsThatCannotBeRead)
{
    const std::string image = plus3_disk();
    std::string flagged = image, missing = image;
    size_t big_sector = byte_of(image, 2, 0x1000);
    flagged[sector_entry_of(image, big_sector) + 5] = 0x20;  // ST2: a data error in BIG.COM
    missing[sector_entry_of(image, big_sector) + 2] = 0x7F;   // an ID that no block asks for
    for (const std::string& disk : {flagged, missing}) {
        patch_result same = diff_in_process(dsk_run(), disk, disk);
        EXPECT_EQ(same.status, 0) << same.messages;
        EXPECT_EQ(same.output, end_record());
        std::string modified = disk;
        modified[byte_of(image, 0, 133)] = '\x55';
        modified[byte_of(image, 2, 0x0FFF)] = '\x66';  // the byte before the one that cannot be read
        patch_result made = diff_in_process(dsk_run(), disk, modified);
        ASSERT_EQ(made.status, 0) << made.messages;
        EXPECT_EQ(made.output, hex_record(0x8005, {0x55}) + hex_record(0x10FF, {0x66}) + end_record());
        patch_result applied = patch_in_process(dsk_run(), disk, made.output);
        EXPECT_EQ(applied.status, 0) << applied.messages;
        EXPECT_TRUE(applied.output == modified);
    }
    std::string unreachable = flagged;
    unreachable[big_sector] ^= 1;
    EXPECT_EQ(diff_in_process(dsk_run(), flagged, unreachable).status, 1);
    // a file no candidate is: -file: would reach it, and the message says so
    std::string data_changed = image;
    data_changed[byte_of(image, 3, 10)] ^= 1;
    patch_result named = diff_in_process(dsk_run(), image, data_changed);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.messages.substr(named.messages.find('\n') + 1), "The difference is in DATA.DAT: give -file:DATA.DAT\n");
    EXPECT_EQ(diff_in_process(dsk_run("DATA.DAT"), image, data_changed).status, 0);
}

// A command file longer than the 64 KiB that addresses name: a record
// reaches its first 0xFFFF bytes, from 0x0100 or -b, and no further.
TEST(Dsk, AFileLongerThanItsAddresses)
{
    dsk_layout layout;
    layout.first_id = 1;
    std::string directory;
    for (unsigned extent = 0; extent < 5; ++extent) {
        std::vector<unsigned> blocks;
        for (unsigned b = 0; b < 16; ++b)
            blocks.push_back(4 + extent * 16 + b);
        directory += directory_entry("HUGE    COM", extent, 128, blocks);
    }
    const std::string image = dsk_image_of(layout, [&](unsigned track, unsigned sector) {
        if (track == 0)
            return std::string(512, '\xE5');
        unsigned logical = (track - 1) * 9 + sector;
        return logical == 0 ? directory : std::string(512, static_cast<char>(logical < 4 ? 0xE5 : logical));
    });
    std::string modified = image;
    modified[byte_of(image, 0, 0x10100)] ^= 1;
    patch_result made = diff_in_process(dsk_run(), image, modified);
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.messages.substr(0, 40), "Images differ where no patch can reach, ");
    patch_result past = patch_in_process(dsk_run(), image, hex_record(0x00F0, bytes(32, 1)) + end_record());  // offset 0xFFF0
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.messages, "Line 1: Record past the end of HUGE.COM at f0\n");
}

// Two candidates that load one address: the first takes the record, and
// a warning says which -file: picks the other; -file: by a name without
// its type where one file has it.
TEST(Dsk, TheChoiceBetweenFilesIsSaid)
{
    std::string overlapping = plus3_disk();
    overlapping.replace(byte_of(overlapping, 1, 0), 128, amsdos_header(0x8000, 100));  // AMS.BIN at 0x8000 too
    std::string two_codes = plus3_disk();
    two_codes.replace(two_codes.find("DATA    DAT"), 11, "CODE    DAT");  // DATA.DAT becomes CODE.DAT
    auto with = [](std::string image, size_t at, char value) {
        image[at] = value;
        return image;
    };
    const std::string record = hex_record(0x8005, {0x55}) + end_record();
    expect_dsk_cases({
        {"the first takes it, and says so", overlapping, record, 0,
         with(overlapping, byte_of(overlapping, 0, 133), '\x55'),
         "Warning: 8005 is loaded by CODE.BIN and AMS.BIN; the first takes it, -file:AMS.BIN picks the other\n"
         "File:    CODE.BIN 32768,200\n"},
        {"-file: picks the other, silently", overlapping, record, 0,
         with(overlapping, byte_of(overlapping, 1, 133), '\x55'), "File:    AMS.BIN 32768,100\n", "AMS.BIN"},
        {"a name without its type that one file has", plus3_disk(), hex_record(0x1003, {0x44}) + end_record(), 0,
         with(plus3_disk(), byte_of(plus3_disk(), 3, 3), '\x44'), "File:    DATA.DAT\n", "data", 0x1000},
        {"a name without its type that two files have", two_codes, record, 1, "",
         "No file code on .DSK file\nFiles: CODE.BIN AMS.BIN BIG.COM CODE.DAT\n", "code"},
    });
}
