// The manual's pages speak the user's language: menu names as the menus show
// them (without the "&" that marks the access key) and no names from the
// program's source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace nj::test {
namespace {

namespace fs = std::filesystem;

// Each line of running text of a Markdown page, without code blocks.
template <class Visit>
void forEachTextLine(const fs::path& page, Visit visit) {
    std::ifstream in(page);
    std::string line;
    bool fenced = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        if (fenced || line.rfind("    ", 0) == 0) continue;
        visit(number, line);
    }
}

TEST(ManualText, MenuNamesAndTextsAreWrittenAsTheUserSeesThem) {
    // "Set&up" shows as "Setup"; PortDevicePaths::serialDevices is a name
    // only the source knows.
    static const std::regex accessKey(R"([A-Za-z"]&[A-Za-z]|(^|[\s"])&[A-Za-z])");
    static const std::regex sourceName(
        R"([A-Za-z]\w*::\w+|\b[a-z]+[A-Z]\w*\(\)|`[a-z]+[A-Z][A-Za-z]*`)");
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(NJ_SOURCE_DIR) / "docs/manual")) {
        if (entry.path().extension() != ".md") continue;
        ++pages;
        forEachTextLine(entry.path(), [&](int number, const std::string& line) {
            const std::string where =
                entry.path().filename().string() + ":" + std::to_string(number) + ": " + line;
            EXPECT_FALSE(std::regex_search(line, accessKey)) << where;
            EXPECT_FALSE(std::regex_search(line, sourceName)) << where;
        });
    }
    EXPECT_GT(pages, 5);
}

}  // namespace
}  // namespace nj::test
