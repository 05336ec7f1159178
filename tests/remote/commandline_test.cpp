// Splitting command lines: the classic program/arguments split of the
// failure message, and the words a program is started with.
#include "remote/commandline.h"

#include <gtest/gtest.h>

namespace nj::remote {
namespace {

TEST(SplitExecutable, ClassicSplit) {
    struct Case {
        const char* line;
        const char* executable;
        const char* arguments;
    };
    // An unquoted program ends at the first space, and that space is dropped. A quoted one keeps
    // its quotes, and the space after the closing quote stays with the arguments, as in " -x 1".
    // Without a closing quote the whole line is the program.
    const Case cases[] = {
        {"NJstarter /winctc /tour", "NJstarter", "/winctc /tour"},
        {"\"/opt/my tools/run\" -x 1", "\"/opt/my tools/run\"", " -x 1"},
        {"notify", "notify", ""},
        {"\"unclosed quote", "\"unclosed quote", ""},
    };
    for (const Case& c : cases) {
        const CommandLineParts parts = splitExecutable(c.line);
        EXPECT_EQ(parts.executable, c.executable) << c.line;
        EXPECT_EQ(parts.arguments, c.arguments) << c.line;
    }
}

TEST(SplitWords, QuotingRulesWithoutExpansion) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* line;
        Words words;
    };
    // Single quotes keep everything literal. In double quotes a backslash goes away before a quote
    // or a dollar sign but stays before n. Quoted parts touching other text join it, so x''y gives
    // xy. Shell operators and $( come out as ordinary words.
    const std::vector<Case> cases = {
        {"NJstarter /winctc /tour", {"NJstarter", "/winctc", "/tour"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"/opt/my tools/run\" -x 1", {"/opt/my tools/run", "-x", "1"}},
        {"echo 'a \"b\" $HOME'", {"echo", "a \"b\" $HOME"}},
        {"echo \"a \\\"b\\\" \\$HOME \\n\"", {"echo", "a \"b\" $HOME \\n"}},
        {"echo a\\ b", {"echo", "a b"}},
        {"echo x''y \"\"", {"echo", "xy", ""}},
        {"echo $(rm -rf ~) ; ls | wc > f",
         {"echo", "$(rm", "-rf", "~)", ";", "ls", "|", "wc", ">", "f"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto words = splitWords(c.line);
        // Stops before the dereference below, which is undefined on an empty optional.
        ASSERT_TRUE(words.has_value()) << c.line;
        EXPECT_EQ(*words, c.words) << c.line;
    }
}

// The result is an empty optional, not the words read so far, so a caller cannot start a program
// with cut-off arguments.
TEST(SplitWords, OpenQuotesAndATrailingBackslashAreRefused) {
    for (const char* line : {"echo \"abc", "echo 'abc", "echo abc\\"})
        EXPECT_FALSE(splitWords(line).has_value()) << line;
}

}  // namespace
}  // namespace nj::remote
