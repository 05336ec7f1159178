// The manual's script reference, as built, against the interpreter's own
// command table: every command listed once, in table order, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "scripting/scriptcommandtable.h"

namespace nj::test {
namespace {

std::string readPage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The command cells of the reference table: the first cell of each row.
std::vector<std::string> listedCommands(const std::string& html) {
    static const std::regex row(R"re(<tr>\s*<td><code>([^<]*)</code></td>)re");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    return names;
}

TEST(ScriptReference, ListsExactlyTheInterpretersCommands) {
    const std::string page = readPage(NJ_MANUAL_DIR "/script-commands.html");
    ASSERT_FALSE(page.empty()) << NJ_MANUAL_DIR "/script-commands.html";
    std::vector<std::string> known;
    for (const scripting::ScriptCommand& command : scripting::scriptCommands())
        known.emplace_back(command.name);
    ASSERT_FALSE(known.empty());
    EXPECT_EQ(listedCommands(page), known);
}

TEST(ScriptReference, ShowsEachCommandsArgumentAndHelp) {
    const std::string page = readPage(NJ_MANUAL_DIR "/script-commands.html");
    for (const scripting::ScriptCommand& command : scripting::scriptCommands()) {
        const std::string syntax(scripting::argumentSyntax(command.argument));
        const std::string argument = syntax.empty() ? "" : "<code>" + syntax + "</code>";
        const std::string cells =
            "<td><code>" + std::string(command.name) + "</code></td>\n<td>" + argument + "</td>";
        EXPECT_NE(page.find(cells), std::string::npos) << command.name;
        // The help text may hold quotes, which the page writes as entities.
        const std::string help(command.help);
        EXPECT_NE(page.find(help.substr(0, help.find('"'))), std::string::npos) << command.name;
    }
}

}  // namespace
}  // namespace nj::test
