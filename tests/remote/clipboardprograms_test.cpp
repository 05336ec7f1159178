// njstarter and a program with clipboard control on, as two real processes:
// through the X11 clipboard of an Xvfb server, and without a display
// through the user-only clipboard file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "remote/clipboardfile.h"
#include "tests/remote/childprocess.h"

namespace nj::remote {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string starter = NJ_STARTER_PATH;
const std::string reader = NJ_CLIPBOARD_READER_PATH;

// In this test's own state folder: suites that run at the same time never
// share it.
std::string readerLog() {
    return (std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "clipboard-reader.log").string();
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

TEST(ClipboardBetweenPrograms, ACutTextSaysOnStderrWhatWasLeftOut) {
    const Environment headless{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}};
    const std::string word(60, 'x');
    test::ChildProcess program({starter, "/nj", "/i", word + "END", "/a"}, headless, true);
    const std::string said = program.readLine(15000);
    EXPECT_EQ(program.wait(15000), 0);
    EXPECT_EQ(said, "njstarter: the text is cut to 63 characters; left out: \"" + word.substr(56) +
                        "END /a\"");
    EXPECT_EQ(printClipboard(headless), "/nj /i " + word.substr(0, 56));
}

// A display of our own, numbered by the server.
class X11Display {
  public:
    X11Display()
        : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-ac", "-screen", "0",
                   "640x480x24"}),
          number_(server_.readLine(20000)) {}
    bool started() const { return !number_.empty(); }
    std::string name() const { return ":" + number_; }
    Environment environment() const {
        return {{"DISPLAY", name()}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    }

  private:
    test::ChildProcess server_;
    std::string number_;
};

// The njstarter processes (the background ones that serve the text) that
// this test started on this display. A display number is used again once
// its server has ended, so another suite's starters that have not ended yet
// may have it too: this test's runtime folder tells them apart.
std::vector<pid_t> startersOn(const std::string& display) {
    const std::string runtime = std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR");
    std::vector<pid_t> found;
    const std::filesystem::path program = std::filesystem::canonical(starter);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error) != program) continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment{std::istreambuf_iterator<char>(in), {}};
        const auto has = [&](const std::string& variable) {
            return environment.find('\0' + variable + '\0') != std::string::npos ||
                   environment.rfind(variable + '\0', 0) == 0;
        };
        if (has("DISPLAY=" + display) && has(runtime)) found.push_back(std::stoi(name));
    }
    return found;
}

// Each trigger is one njstarter whose background process serves the text
// until the watcher takes it (and empties the clipboard): it must then end,
// or every trigger leaves a process and an X connection behind.
TEST(ClipboardBetweenPrograms, OnX11EachStarterEndsOnceItsTextIsTaken) {
    X11Display display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start (xvfb installed?)";
    const Environment x11 = display.environment();
    constexpr int triggers = 20;
    test::ChildProcess watcher({reader, readerLog(), "300", "count", std::to_string(triggers)},
                               x11);
    ASSERT_EQ(watcher.readLine(15000), "ready");
    for (int i = 1; i <= triggers; ++i) {
        ASSERT_EQ(runStarter({"/nj", "/r", std::to_string(i)}, x11), 0);
        const std::string line = watcher.readLine(15000);
        ASSERT_EQ(line.rfind("totalImages=" + std::to_string(i) + " ", 0), 0u) << line;
    }
    EXPECT_EQ(watcher.wait(5000), 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!startersOn(display.name()).empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<pid_t> left = startersOn(display.name());
    EXPECT_TRUE(left.empty()) << left.size() << " njstarter processes still run";
    for (pid_t pid : left) kill(pid, SIGKILL);
}

TEST(ClipboardBetweenPrograms, OnX11TheTextOutlivesTheStarter) {
    X11Display display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start (xvfb installed?)";
    const Environment x11 = display.environment();

    EXPECT_EQ(runStarter({"/winctc", "/tour"}, x11), 0);
    // njstarter has ended; its background process still serves the text.
    EXPECT_FALSE(startersOn(display.name()).empty());
    EXPECT_EQ(printClipboard(x11), "/winctc /tour");
    EXPECT_FALSE(readClipboardFile().has_value());

    passCaptureRequest(x11);
}

}  // namespace
}  // namespace nj::remote
