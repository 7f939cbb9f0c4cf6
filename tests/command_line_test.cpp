#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fstream>
#include <regex>
#include <sstream>

#include "diff/diff_command_line.h"
#include "options/command_line.h"

using mendle::read_base_address;
using mendle::read_command_line;
using mendle::run_settings;
using mendle::same_option;

TEST(SameOption, FoldsOnlyAsciiLettersAndNeedsTheWholeArgument)
{
    EXPECT_TRUE(same_option("-sna", "-sna"));
    EXPECT_TRUE(same_option("-sna", "-SNA"));
    EXPECT_TRUE(same_option("-sna", "-Sna"));
    EXPECT_FALSE(same_option("-sna", "-snap"));
    EXPECT_FALSE(same_option("-sna", "-sn"));
    // 0xC1 is A with the top bit set, so folding that drops or ignores that bit would wrongly
    // match here.
    EXPECT_FALSE(same_option("-sna", "-sn\xc1"));  // only a to z fold
    EXPECT_FALSE(same_option("-tap", "_TAP"));
}

TEST(BaseAddress, ReadsHexDigitsModulo0x10000)
{
    struct row {
        std::string text;
        unsigned expected;  // from a previous value of 0x1234
    };
    // The rows that expect 0x1234 have no digit where one is needed. 0x10 gives 0 because reading
    // stops at the x after the first digit, and -100 gives 0x10000 - 0x100 = 0xFF00.
    const std::vector<row> rows = {
        {"7F80", 0x7F80},   {"7f80", 0x7F80},  {"0x10", 0x0000},  {"-1", 0xFFFF},
        {"-100", 0xFF00},   {"7F80h", 0x7F80}, {"ad", 0x00AD},    {"12345", 0x2345},
        {"fffffffffff8", 0xFFF8},               {" \t\n\v\f\r8000", 0x8000},
        {"+100", 0x1234},   {"-", 0x1234},     {"-x", 0x1234},    {"", 0x1234},
        {"z", 0x1234},      {"ogus", 0x1234},  {"- 5", 0x1234},   {"--5", 0x1234},
    };
    for (const row& r : rows) {
        // Set afresh for each row to a value that no row yields by itself, so an untouched base
        // can be told from one that was read as 0.
        uint16_t base = 0x1234;
        read_base_address(r.text, base);
        EXPECT_EQ(base, r.expected) << "-b" << r.text;
    }
}

TEST(CommandLine, AppliesOptionsInOrderAndFillsNames)
{
    struct row {
        std::vector<const char*> args;
        bool ok;
        unsigned base;
        bool tape;
        const char* input;
        const char* output;
        std::vector<std::string> hex;
    };
    const std::vector<row> rows = {
        {{}, false, 0x8000, false, nullptr, nullptr, {}},
        {{"in"}, true, 0x8000, false, "in", nullptr, {}},
        {{"-SNA", "in", "out"}, true, 0x3FE5, false, "in", "out", {}},
        {{"-com", "-b8000", "in"}, true, 0x8000, false, "in", nullptr, {}},
        {{"-b8000", "-Com", "in"}, true, 0x0100, false, "in", nullptr, {}},
        {{"in", "out", "hex", "-tap"}, true, 0x8000, true, "in", "out", {"hex"}},
        {{"-Bogus", "-snap", "-", "-x", "in"}, true, 0x8000, false, "in", nullptr, {}},
        {{"-bad", "in"}, true, 0x00AD, false, "in", nullptr, {}},
        {{"-sna", "-tap", "-b"}, false, 0x3FE5, true, nullptr, nullptr, {}},
        // every name after the output is a hex file; -check's second name is one
        {{"in", "out", "hex", "more", "-tap", "last"}, true, 0x8000, true, "in", "out", {"hex", "more", "last"}},
        {{"-check", "in", "hex", "more"}, true, 0x8000, false, "in", nullptr, {"hex", "more"}},
        {{"in", "hex", "more", "-check"}, true, 0x8000, false, "in", nullptr, {"hex", "more"}},
        {{"in", "-check"}, true, 0x8000, false, "in", nullptr, {}},
        // -list takes the image alone
        {{"-list", "in"}, true, 0x8000, false, "in", nullptr, {}},
        {{"-list", "in", "out"}, false, 0x8000, false, "in", "out", {}},
        {{"-list", "in", "out", "hex"}, false, 0x8000, false, "in", "out", {"hex"}},
        {{"-list", "-check", "in"}, false, 0x8000, false, "in", nullptr, {}},
    };
    for (const row& r : rows) {
        std::vector<const char*> argv{"mendle"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        run_settings settings;
        std::string shown;
        for (const char* a : r.args)
            shown += std::string(a) + " ";
        EXPECT_EQ(read_command_line(static_cast<int>(argv.size()), argv.data(), settings), r.ok)
            << shown;
        EXPECT_EQ(settings.base_address, r.base) << shown;
        EXPECT_EQ(settings.kind == mendle::image_kind::tap, r.tape) << shown;
        EXPECT_STREQ(settings.input_name, r.input) << shown;
        EXPECT_STREQ(settings.output_name, r.output) << shown;
        EXPECT_EQ(std::vector<std::string>(settings.hex_names.begin(), settings.hex_names.end()), r.hex) << shown;
    }
}

// Every word of the table of kinds is in the completion and in both
// manual pages, and in the usage texts the programs print.
TEST(KindTable, EveryWordIsWhereUsersLook)
{
    // A file that cannot be opened gives an empty string and no error, which is why the completion
    // text is checked for being empty below.
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string completion = read(MENDLE_SOURCE_DIR "/packaging/bash-completion/mendle");
    const std::string mendle_page = read(MENDLE_SOURCE_DIR "/doc/mendle.1");
    const std::string diff_page = read(MENDLE_SOURCE_DIR "/doc/mendle-diff.1");
    ASSERT_FALSE(completion.empty());
    size_t words = 0;
    for (const mendle::image_kind_row* row : mendle::image_kinds()) {
        // A kind without an option word has nothing for a user to type.
        if (!row->option)
            continue;
        ++words;
        std::string word = row->option;
        std::string roff = "\\" + word;  // the manual pages escape the dash
        // The word has to stand inside single quotes and end at a space or the closing quote, so a
        // longer word that begins the same does not count.
        EXPECT_TRUE(std::regex_search(completion, std::regex("'[^']*" + word + "[ ']"))) << word << ": offered";
        EXPECT_NE(completion.find(word + ") pattern="), std::string::npos) << word << ": its files";
        EXPECT_NE(mendle_page.find(".B " + roff), std::string::npos) << word;
        EXPECT_NE(diff_page.find(roff), std::string::npos) << word;
        EXPECT_NE(mendle::diff_usage_text().find(" " + word + ":"), std::string::npos) << word;
    }
    // Fails when a kind is added or lost, and also when the loop has looked at nothing.
    EXPECT_EQ(words, 9u);
}
