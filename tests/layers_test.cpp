// The layers of src/: CMakeLists.txt lists the core's sources bottom up,
// a folder per layer, and each folder includes only its own and those
// listed before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(Layers, EachFolderIncludesOnlyTheOnesBelowIt)
{
    const fs::path root = MENDLE_SOURCE_DIR;
    std::map<std::string, size_t> rank;
    const std::string lists = text_of(root / "CMakeLists.txt");
    std::regex source("src/([a-z]+)/[a-z_]+\\.cpp");
    for (auto it = std::sregex_iterator(lists.begin(), lists.end(), source); it != std::sregex_iterator(); ++it)
        rank.emplace((*it)[1].str(), rank.size());
    ASSERT_GT(rank.size(), 10u);
    std::regex include("#include \"([a-z]+)/");
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        if (!entry.is_regular_file())
            continue;
        std::string folder = entry.path().parent_path().filename().string();
        ASSERT_TRUE(rank.count(folder)) << folder << " is not in CMakeLists.txt";
        const std::string code = text_of(entry.path());
        for (auto it = std::sregex_iterator(code.begin(), code.end(), include); it != std::sregex_iterator(); ++it) {
            std::string used = (*it)[1].str();
            ASSERT_TRUE(rank.count(used)) << entry.path() << " includes " << used;
            EXPECT_LE(rank[used], rank[folder]) << entry.path() << " includes " << used << ", a layer above it";
        }
    }
}
