// Small images of every kind patched and compared with reads of every
// size from one byte up: the answer must never depend on where reads end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "snapshot/z80_compression.h"
#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/tzx_builder.h"

using namespace test;

namespace {

struct sweep_case {
    const char* name;
    mendle::image_kind kind;
    bool find;
    std::string image, modified, hex;
};

// A version 1 .Z80 file over 48 KiB of mostly zeros, compressed small.
std::string small_z80(unsigned char poke)
{
    std::string ram(49152, '\0');
    ram[0x8000 - 0x4000] = static_cast<char>(poke);
    std::string file(30, '\0');
    file[7] = static_cast<char>(0x80);
    file[8] = file[9] = static_cast<char>(0xFF);
    file[12] = 0x20;
    mendle::z80_encode(reinterpret_cast<const unsigned char*>(ram.data()), ram.size(), file);
    return file + std::string("\0\xED\xED\0", 4);
}

}  // namespace

TEST(ReadSizes, EverySizeGivesTheSameAnswer)
{
    const std::string tap_head = tape_header(0, "loader", 2) + tape_block(0xFF, {1, 2}) + tape_header(3, "code", 8, 0x6000);
    const std::string tap = tap_head + tape_block(0xFF, counting(8)) + tape_block(0xFF, {5});
    const std::string tap_new = tap_head + tape_block(0xFF, {0, 9, 2, 3, 4, 5, 6, 9}) + tape_block(0xFF, {5});
    const std::string tzx_head = tzx_header(3, "code", 8, 0x6000) + tzx_block(0x20, std::string(2, '\0'));
    const std::string tzx = tzx_file(tzx_head + tzx_data(counting(8)));
    const std::string tzx_new = tzx_file(tzx_head + tzx_data({0, 1, 2, 0x77, 4, 5, 6, 7}));
    const std::string patch = ":02600100AA5520\n:00000001FF\n";
    const std::vector<sweep_case> cases = {
        {"plain", mendle::image_kind::plain, false, "abcdefgh", "abXdefghYZ", patch},
        {"-tap", mendle::image_kind::tap, false, tap, tap_new, patch},
        {"-tap -find", mendle::image_kind::tap, true, tap, tap_new, patch},
        {"-tap cut short", mendle::image_kind::tap, false, tap.substr(0, 30), tap.substr(0, 30), patch},
        {"-tzx", mendle::image_kind::tzx, false, tzx, tzx_new, patch},
        {"-tzx -find", mendle::image_kind::tzx, true, tzx, tzx_new, patch},
        {"-z80", mendle::image_kind::z80, false, small_z80(0), small_z80(0x3C), ":0180000041BE\n:00000001FF\n"},
    };
    for (const sweep_case& c : cases) {
        mendle::run_settings settings;
        settings.kind = c.kind;
        settings.find_code_block = c.find;
        settings.base_address = 0x6000;
        const patch_result patched = patch_in_chunks(settings, c.image, c.hex, 0);
        const patch_result made = diff_in_chunks(settings, c.image, c.modified, 0);
        size_t largest = std::max({c.image.size(), c.modified.size(), c.hex.size()});
        for (size_t chunk = 1; chunk <= largest; ++chunk) {
            SCOPED_TRACE(c.name);
            expect_same_result(patched, patch_in_chunks(settings, c.image, c.hex, chunk), chunk);
            expect_same_result(made, diff_in_chunks(settings, c.image, c.modified, chunk), chunk);
        }
    }
}
