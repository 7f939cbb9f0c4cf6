// .Z80 snapshots through the built binary, made from our own .SNA images
// by snapconv and read back by snapconv and snapdump (Debian
// fuse-emulator-utils).
#include <gtest/gtest.h>

#include <string>

#include "support/hex_builder.h"
#include "support/run_binary.h"

using namespace test;

namespace {

bool have_tool(const char* name)
{
    std::string command = std::string("command -v ") + name + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string bank_bytes(unsigned bank)
{
    std::string data(16384, '\0');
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
    header[23] = 0x00;
    header[24] = static_cast<char>(0xFF);
    header[25] = 1;  // interrupt mode
    std::string image = header + bank_bytes(5) + bank_bytes(2) + bank_bytes(large ? paged : 0);
    if (!large)
        return image;
    image += std::string{0x00, static_cast<char>(0x80), static_cast<char>(paged), 0};
    for (unsigned bank = 0; bank < 8; ++bank)
        if (bank != 5 && bank != 2 && bank != paged)
            image += bank_bytes(bank);
    return image;
}

}  // namespace

TEST(SnapshotEndToEnd, PatchesSnapshotsMadeBySnapconv)
{
    if (!have_tool("snapconv") || !have_tool("snapdump"))
        GTEST_SKIP() << "snapconv or snapdump is not installed (Debian fuse-emulator-utils)";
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
        fs::remove_all(dir / "dump");
        fs::create_directories(dir / "dump");
        ASSERT_EQ(std::system((in_dir + "snapconv " + r.convert + " in.sna in.z80 2>/dev/null").c_str()), 0);
        run_result result = run_mendle_binary(dir, {"-z80", "in.z80", "out.z80", "p.hex"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(std::system((in_dir + "snapconv out.z80 back.sna 2>/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((in_dir + "cd dump && snapdump -m ../out.z80 > listing").c_str()), 0);

        std::string bank5 = bank_bytes(5), bank2 = bank_bytes(2), paged = bank_bytes(r.paged);
        bank5.replace(0, 2, "\xA1\xA2");
        bank2[0x1000] = static_cast<char>(0xB1);
        std::string counted = as_string(counting(32, 0x40));
        paged.replace(0x10, 32, counted);
        paged[0x3FFF] = static_cast<char>(0xCF);
        EXPECT_TRUE(read_file(dir / "dump/out_ram_page_5.bin") == bank5);
        EXPECT_TRUE(read_file(dir / "dump/out_ram_page_2.bin") == bank2);
        EXPECT_TRUE(read_file(dir / ("dump/out_ram_page_" + std::to_string(r.paged) + ".bin")) == paged);
        for (unsigned bank : {0u, 1u, 4u, 7u}) {
            if (r.large && bank != r.paged) {
                EXPECT_TRUE(read_file(dir / ("dump/out_ram_page_" + std::to_string(bank) + ".bin")) ==
                            bank_bytes(bank)) << bank;
            }
        }
    }
}
