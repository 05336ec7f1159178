// What njstarter takes from its command line.
#include "starter/startertext.h"

#include <gtest/gtest.h>

namespace nj::starter {
namespace {

TEST(StarterText, FromTheMarkerToTheEnd) {
    struct Case {
        std::vector<const char*> argv;
        std::optional<std::string> text;
    };
    const std::string long70(70, 'x');
    const std::vector<Case> cases = {
        {{"/usr/bin/njstarter", "/nj", "/e", "30", "/r", "5"}, "/nj /e 30 /r 5"},
        {{"/usr/bin/njstarter", "/winctc", "/tour"}, "/winctc /tour"},
        // Both markers: the text starts at "/winctc".
        {{"njstarter", "/nj", "/r", "2", "/winctc", "/tour"}, "/winctc /tour"},
        {{"njstarter", "/winctc", "/tour", "/nj", "/r", "2"}, "/winctc /tour /nj /r 2"},
        // Markers anywhere in a word count.
        {{"njstarter", "go/nj/r5"}, "/nj/r5"},
        // The program's own path is no request.
        {{"/home/me/njstarter"}, std::nullopt},
        {{"/usr/bin/njstarter", "--help"}, std::nullopt},
        {{"/usr/bin/njstarter", "/NJ", "/r", "5"}, std::nullopt},
        // At most 63 characters.
        {{"njstarter", "/nj", long70.c_str()}, "/nj " + std::string(59, 'x')},
    };
    for (const Case& c : cases) {
        const std::string line = joinCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        const auto text = transferText(line, std::string(c.argv[0]).size());
        EXPECT_EQ(text, c.text) << line;
        if (text) {
            EXPECT_LE(text->size(), maxTransferLength);
        }
    }
}

TEST(StarterText, TheCommandLineKeepsTheProgramPath) {
    const char* argv[] = {"/opt/nj/njstarter", "/winctc", "/tour"};
    EXPECT_EQ(joinCommandLine(3, argv), "/opt/nj/njstarter /winctc /tour");
}

}  // namespace
}  // namespace nj::starter
