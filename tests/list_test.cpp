// -list in-process: what each kind of image holds, one line a part, the
// same at every read size; a damaged image lists what comes before the
// fault, then stops as a patch would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dsk_builder.h"
#include "support/run_in_process.h"
#include "support/tape_builder.h"
#include "support/trdos_builder.h"
#include "support/tzx_builder.h"
#include "support/z80_builder.h"

using namespace test;

namespace {

struct list_case {
    const char* name;
    mendle::image_kind kind;
    std::string image;
    int status;
    std::string listing;
    std::string messages;
    mendle::image_kind plain_kind = mendle::image_kind::plain;
    unsigned base = 0x8000;
};

void expect_listings(const std::vector<list_case>& cases)
{
    for (const list_case& c : cases) {
        mendle::image_settings settings;
        settings.kind = c.kind;
        settings.plain_kind = c.plain_kind;
        settings.base_address = static_cast<uint16_t>(c.base);
        patch_result result = same_at_every_read_size([&](size_t chunk) {
            return collect([&](mendle::output_stream& output) {
                mendle::input_stream input;
                attach(input, c.image, chunk);
                return mendle::run_list(settings, input, output);
            });
        });
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.listing) << c.name;
        EXPECT_EQ(result.messages, c.messages) << c.name;
    }
}

const std::string tape_columns =
    "Block    Offset  Type                                   Name          Start Length  Line Sum\n";

}  // namespace

TEST(List, PlainImages)
{
    using mendle::image_kind;
    expect_listings({
        {"raw", image_kind::plain, std::string(16, 'x'), 0, "Raw image: 16 bytes at 8000-800F\n", ""},
        {"raw at a base, past FFFF", image_kind::plain, std::string(0x20, 'x'), 0,
         "Raw image: 32 bytes at FFF0-1000F\n", "", image_kind::plain, 0xFFF0},
        {"empty", image_kind::plain, "", 0, "Raw image: 0 bytes, no addresses\n", ""},
        {"a command file", image_kind::plain, std::string(0x31, 'c'), 0, ".COM: 49 bytes at 0100-0130\n", "",
         image_kind::com, 0x0100},
        {"a 48K .SNA", image_kind::plain, std::string(49179, 's'), 0, ".SNA: 49179 bytes at 3FE5-FFFF\n", "",
         image_kind::sna, 0x3FE5},
    });
}

TEST(List, Tapes)
{
    const std::string tap = tape_header(0, "loader", 71, 10) + tape_block(0xFF, {1, 2, 3}) +
                            tape_header(3, "code\x7F\"", 3, 0x8000) + tape_block(0xFF, {4, 5, 6});
    std::string bad_sum = tap;
    bad_sum.back() ^= 1;
    const std::string rows =
        "    1         0  Header: Program                        \"loader\"          -     71    10 good\n"
        "    2        21  Data, flag FF                          -                 -      3     - good\n"
        "    3        28  Header: Bytes                          \"code\\x7F\\x22\"  32768      3     - good\n";
    const std::string tzx = tzx_file(tzx_header(3, "one", 2, 0x6000) + tzx_block(0x20, std::string(2, '\0')) +
                                     tzx_turbo(tap_content(tape_block(0x42, {7, 8}))) + tzx_block(0x30, "\x02hi"));
    using mendle::image_kind;
    expect_listings({
        {".TAP", image_kind::tap, tap, 0,
         tape_columns + rows + "    4        49  Data, flag FF                          -                 -      3     - good\n", ""},
        {"a wrong checksum", image_kind::tap, bad_sum, 0,
         tape_columns + rows + "    4        49  Data, flag FF                          -                 -      3     - bad\n", ""},
        {"cut short: the blocks before it, then the patch's message", image_kind::tap, tap.substr(0, 50), 3,
         tape_columns + rows, "Premature EOF on .TAP file\n"},
        {".TZX, every block by its name", image_kind::tzx, tzx, 0,
         tape_columns +
             "    1        10  Standard speed data, header: Bytes     \"one\"         24576      2     - good\n"
             "    2        34  Pause                                  -                 -      -     - -\n"
             "    3        37  Turbo speed data, flag 42              -                 -      2     - good\n"
             "    4        60  Text description                       -                 -      -     - -\n",
         ""},
        {"-tap reads a .TZX file as one", image_kind::tap, tzx.substr(0, 34), 0,
         tape_columns +
             "    1        10  Standard speed data, header: Bytes     \"one\"         24576      2     - good\n",
         ""},
        {"not a .TZX file", image_kind::tzx, "ZXTape?" + tzx.substr(7), 1, "", "Not a .TZX file\n"},
        {"a .TZX block whose length is in doubt", image_kind::tzx, tzx_file(tzx_data({1}) + "\x16"), 1,
         tape_columns + "    1        10  Standard speed data, flag FF           -                 -      1     - good\n",
         "Unsupported block 16 on .TZX file\n"},
    });
}

TEST(List, Snapshots)
{
    std::vector<z80_page_part> pages;
    for (unsigned bank : {0u, 2u, 5u, 7u})
        pages.push_back({bank + 3, page_bytes(bank), true});
    const std::string banks_held = "Bank Window              Bank space\n"
                                   "   0 -                   100000-103FFF\n"
                                   "   2 8000-BFFF           108000-10BFFF\n"
                                   "   5 4000-7FFF           114000-117FFF\n"
                                   "   7 C000-FFFF           11C000-11FFFF\n";
    std::vector<z80_page_part> banks_48k = {{8, page_bytes(5), true}, {4, page_bytes(2), true}, {5, page_bytes(0), true}};
    using mendle::image_kind;
    expect_listings({
        {"a 128K .Z80", image_kind::z80, z80_versioned(54, 4, pages, 7), 0,
         "Machine: 128K\nPaged at C000: bank 7\n" + banks_held, ""},
        {"a +2 by the flag of byte 37", image_kind::z80, z80_versioned(54, 4, pages, 7, 0x80), 0,
         "Machine: +2\nPaged at C000: bank 7\n" + banks_held, ""},
        {"a 48K .Z80", image_kind::z80, z80_versioned(54, 0, banks_48k), 0,
         "Machine: 48K\nPaged at C000: bank 0\nBank Window              Bank space\n"
         "   0 C000-FFFF           100000-103FFF\n"
         "   2 8000-BFFF           108000-10BFFF\n"
         "   5 4000-7FFF           114000-117FFF\n",
         ""},
        {"a damaged .Z80", image_kind::z80, z80_versioned(54, 4, pages, 7).substr(0, 200), 3, "", "Premature EOF on .Z80 file\n"},
    });
}

TEST(List, TrdosDisks)
{
    const std::vector<trdos_part> parts = {{"boot", 'B', 40, 40, sectors_of(1, 0)},
                                           {"old", 'C', 0x6000, 10, sectors_of(1, 0), true},
                                           {"game", 'C', 0x8000, 300, sectors_of(2, 0)}};
    const std::string columns = "File Name            Start Length Sectors Track Sector Find\n";
    using mendle::image_kind;
    expect_listings({
        {".TRD", image_kind::trd, trd_image(parts), 0,
         ".TRD: 2 files, 1 deleted\n" + columns +
             "   1 \"boot.B\"           40     40       1     1      0 no\n"
             "   2 \"\\x01ld.C\"      24576     10       1     1      1 deleted\n"
             "   3 \"game.C\"        32768    300       2     1      2 yes\n",
         ""},
        {".SCL", image_kind::scl, scl_image(parts), 0,
         ".SCL: 2 files, 1 deleted\n" + columns +
             "   1 \"boot.B\"           40     40       1     -      - no\n"
             "   2 \"\\x01ld.C\"      24576     10       1     -      - deleted\n"
             "   3 \"game.C\"        32768    300       2     -      - yes\n",
         ""},
        {"not a .TRD file", image_kind::trd, std::string(100, '\0'), 1, "", "Not a .TRD file\n"},
    });
}

TEST(List, DskDisks)
{
    using mendle::image_kind;
    std::string damaged = plus3_disk();
    damaged.resize(damaged.size() - 36 * 9 * 512);  // the tracks past the sixth gone
    expect_listings({
        {"a +3 disk", image_kind::dsk, plus3_disk(), 0,
         "Standard .DSK: 40 tracks, 1 side, +3/PCW format\n"
         "User Name              Size Header                  Start Length Find Unreadable\n"
         "   0 \"CODE.BIN\"         256 +3DOS code              32768    200 yes  0\n"
         "   0 \"AMS.BIN\"          256 AMSDOS binary           36864    100 yes  0\n"
         "   0 \"BIG.COM\"        17408 none, a command file      256  17408 yes  0\n"
         "   0 \"DATA.DAT\"        1024 none                        -      - no   0\n",
         ""},
        {"not a .DSK file", image_kind::dsk, "MV - CPX" + plus3_disk().substr(8), 1, "", "Not a .DSK file\n"},
    });
}
