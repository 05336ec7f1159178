// njstarter and a program with clipboard control on, as two real processes:
// through the X11 clipboard of an Xvfb server, and without a display
// through the user-only clipboard file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "remote/clipboardfile.h"
#include "tests/remote/childprocess.h"

namespace nj::remote {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string starter = NJ_STARTER_PATH;
const std::string reader = NJ_CLIPBOARD_READER_PATH;

std::string readerLog() {
    return (std::filesystem::temp_directory_path() / "nightjar-clipboard-reader.log").string();
}

// Runs njstarter with these arguments; its exit status.
int runStarter(std::vector<std::string> arguments, const Environment& environment) {
    arguments.insert(arguments.begin(), starter);
    test::ChildProcess program(arguments, environment);
    return program.wait(15000);
}

std::string printClipboard(const Environment& environment) {
    test::ChildProcess program({reader, readerLog(), "10", "print"}, environment);
    const std::string line = program.readLine(15000);
    program.wait(5000);
    return line;
}

// A watching program takes the control text off the clipboard and starts
// its capture with the text's settings.
void passCaptureRequest(const Environment& environment) {
    test::ChildProcess watcher({reader, readerLog(), "20"}, environment);
    ASSERT_EQ(watcher.readLine(15000), "ready");
    EXPECT_EQ(runStarter({"/nj", "/e", "30", "/r", "5", "/a", "/i", "M42"}, environment), 0);
    EXPECT_EQ(watcher.readLine(15000), "totalImages=5 exposureMs=30000 saveFits=1 objectName=M42");
    EXPECT_EQ(watcher.wait(5000), 0);
    // Taken off: it is acted on once.
    EXPECT_EQ(printClipboard(environment), "none");
}

TEST(ClipboardBetweenPrograms, WithoutADisplayThroughTheUserOnlyFile) {
    const Environment headless{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}};
    EXPECT_EQ(runStarter({"/winctc", "/tour"}, headless), 0);
    struct stat info {};
    ASSERT_EQ(stat(clipboardFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(printClipboard(headless), "/winctc /tour");

    passCaptureRequest(headless);
}

TEST(ClipboardBetweenPrograms, WithoutMarkersNothingIsPut) {
    const Environment headless{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}};
    EXPECT_EQ(runStarter({"/winctc", "/tour"}, headless), 0);
    EXPECT_EQ(runStarter({"--capture"}, headless), 2);
    EXPECT_EQ(printClipboard(headless), "/winctc /tour");
}

TEST(ClipboardBetweenPrograms, OnX11TheTextOutlivesTheStarter) {
    // A display of our own, numbered by the server.
    test::ChildProcess xvfb({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-ac",
                             "-screen", "0", "640x480x24"});
    const std::string number = xvfb.readLine(20000);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (xvfb installed?)";
    const Environment x11{
        {"DISPLAY", ":" + number}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

    EXPECT_EQ(runStarter({"/winctc", "/tour"}, x11), 0);
    // njstarter has ended; its background process still serves the text.
    EXPECT_EQ(printClipboard(x11), "/winctc /tour");
    EXPECT_FALSE(readClipboardFile().has_value());

    passCaptureRequest(x11);
}

}  // namespace
}  // namespace nj::remote
