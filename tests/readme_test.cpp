// The README against the program: its tables are well formed, and every
// list of the kinds names each word of the table of kinds.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kinds/image_kinds.h"

namespace {

std::string readme()
{
    std::ifstream in(std::string(MENDLE_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the section that starts with heading, up to the next
// heading of its level or above.
std::vector<std::string> section(const std::string& text, const std::string& heading)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    size_t level = heading.find(' ');
    for (std::string line; std::getline(in, line);) {
        if (inside && line.size() > level && line.compare(0, level, heading, 0, level) == 0 && line[level] == ' ')
            break;
        if (line == heading)
            inside = true;
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

// A table row's cells: split at the bars outside `code`.
std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> found;
    bool code = false;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '`')
            code = !code;
        if (row[i] == '|' && !code) {
            found.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return found;
}

std::vector<std::vector<std::string>> table_rows(const std::vector<std::string>& lines)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines)
        if (line.size() > 1 && line[0] == '|' && line.find("|---") != 0)
            rows.push_back(cells(line));
    return rows;
}

std::set<std::string> kind_words()
{
    std::set<std::string> words;
    for (const mendle::image_kind_row* row : mendle::image_kinds())
        if (row->option)
            words.insert(row->option);
    return words;
}

}  // namespace

TEST(Readme, TheTrapsTableIsWellFormed)
{
    auto rows = table_rows(section(readme(), "## Traps"));
    ASSERT_GT(rows.size(), 5u);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 3u) << row.front();
}

TEST(Readme, TheTablesNameEveryKind)
{
    std::set<std::string> words = kind_words();
    // the options of "The words", each its own cell or with others in one
    std::string options;
    for (const auto& row : table_rows(section(readme(), "## The words")))
        options += row.front();
    for (const std::string& word : words)
        EXPECT_NE(options.find("`" + word + "`"), std::string::npos) << word;
    // the table of kinds in Development: a row each, no more
    std::set<std::string> listed;
    for (const auto& row : table_rows(section(readme(), "## Development")))
        if (row.size() == 6 && row[1].find('`') != std::string::npos)
            listed.insert(row[1].substr(row[1].find('`') + 1, row[1].rfind('`') - row[1].find('`') - 1));
    EXPECT_EQ(listed, words);
}
