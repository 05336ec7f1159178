// Ending the window program by signal while its first-start question is
// open, on a real X display: the question goes away, the settings are saved
// and the log says the program stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/program/programrun.h"

namespace nj::test {
namespace {

namespace fs = std::filesystem;

// An X server of the test's own, on a display number it picks itself.
class XServer {
  public:
    XServer() {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 2);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(ready[1]);
        // Xvfb writes its display number once it takes connections.
        pollfd p{ready[0], POLLIN, 0};
        char text[16] = {};
        if (pid_ > 0 && ::poll(&p, 1, 30000) == 1 && ::read(ready[0], text, sizeof text - 1) > 0)
            display_ = ":" + std::to_string(std::atoi(text));
        ::close(ready[0]);
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

    // Whether a window of that title is mapped on the display.
    bool showsWindow(const std::string& title) const {
        const std::string command = "xwininfo -display " + display_ + " -root -tree 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
        if (!out) return false;
        std::string text;
        char chunk[4096];
        while (const std::size_t n = fread(chunk, 1, sizeof chunk, out.get()))
            text.append(chunk, n);
        return text.find("\"" + title + "\"") != std::string::npos;
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

fs::path settingsFile() {
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar" / "settings.conf";
}

std::string windowLog() {
    return (fs::path(NJ_WINDOW_PROGRAM).parent_path() / "nightjar.log").string();
}

TEST(WindowProgramOnADisplay, TerminationDuringTheCameraTypeQuestionSavesAndEnds) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        fs::remove_all(settingsFile().parent_path());  // a first start: the question comes
        XServer x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        const std::size_t logBefore = readText(windowLog()).size();
        ProgramChild child(NJ_WINDOW_PROGRAM, {"--no-splash"},
                           {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display()}});
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!x.showsWindow("Camera type") && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(x.showsWindow("Camera type"));
        ASSERT_EQ(kill(child.pid(), signalNumber), 0);
        const ProgramRun run = child.wait(30000);
        EXPECT_FALSE(run.timedOut) << "still running after the signal";
        EXPECT_EQ(run.endSignal, 0);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string log = readText(windowLog());
        EXPECT_NE(log.find("Nightjar stopped", logBefore), std::string::npos);
        EXPECT_NE(readText(settingsFile().string()).find("\nETIM "), std::string::npos);
    }
}

}  // namespace
}  // namespace nj::test
