// Every writer of files users keep replaces a file with the same permissions
// it had: a private image stays private.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "imagefiles/bmpexport.h"
#include "imagefiles/fits16.h"
#include "imagefiles/fitswriter.h"
#include "imagefiles/jpegexport.h"
#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

namespace fs = std::filesystem;

class ReplacedFileModeTest : public test::FitsTest {};

TEST_F(ReplacedFileModeTest, WritersKeepTheModeOfTheFileTheyReplace) {
    const imagefiles::WorkingImage image =
        test::makeImage(8, 4, [](int x, int y) { return x * y; });
    // The largest pixel is 7 * 3 = 21, so the whole image lies between these two levels.
    int black = 0, white = 40;
    const struct {
        const char* name;
        // One signature for all four writers; the 16-bit writer returns a structure, of which just
        // the saved flag counts here.
        std::function<bool(const std::string&)> write;
    } writers[] = {
        {"a.fit", [&](const std::string& p) { return saveFitsImage(image, p, {}, host); }},
        {"b.fit", [&](const std::string& p) { return saveFits16Script(image, p, host).saved; }},
        {"c.bmp", [&](const std::string& p) { return writeBmp(image, p, black, white, host); }},
        {"d.jpg", [&](const std::string& p) { return writeJpeg(image, p, black, white, host); }},
    };
    for (const auto& writer : writers) {
        // Two different modes are needed: a writer that gave each new file the same fixed mode
        // could match one of them by chance, but not both.
        for (fs::perms mode :
             {fs::perms::owner_read | fs::perms::owner_write,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
            const std::string path = file(writer.name);
            test::writeAll(path, "old");
            // Set explicitly, since the mode of a newly created file depends on the umask, and on
            // the second pass the file still has the first mode.
            fs::permissions(path, mode);
            ASSERT_TRUE(writer.write(path)) << writer.name;
            EXPECT_NE(test::readAll(path), "old") << writer.name;
            EXPECT_EQ(fs::status(path).permissions(), mode) << writer.name;
        }
    }
    // Also shows that no writer left a temporary file behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.fit", "b.fit", "c.bmp", "d.jpg"}));
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace nj::imagefiles
