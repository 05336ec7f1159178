// The two programs as a user starts them: options, exit codes, signals and
// what they leave in the settings.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/settings/settingsfile.h"
#include "tests/program/programrun.h"
#include "tests/support/tempdir.h"

namespace nj::test {
namespace {

namespace fs = std::filesystem;

// Drives both built programs from outside and judges each run by its exit code, its output, the
// image files it wrote, the settings file and the window program's log. The tests share one
// settings directory under XDG_CONFIG_HOME and one log next to the window program. A test that
// needs stored settings therefore writes them before starting the child. The window tests that
// read the log note its size first and search only the text added after that point, so entries of
// earlier runs can't satisfy or spoil a check.
const std::string windowProgram = NJ_WINDOW_PROGRAM;
const std::string captureProgram = NJ_CAPTURE_PROGRAM;

fs::path settingsDirectory() {
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
}

fs::path windowLog() {
    return fs::path(windowProgram).parent_path() / "nightjar.log";
}

// What the window program's log gained since offset.
std::string logSince(std::uintmax_t offset) {
    // With an offset of 500, a log of 620 bytes yields its last 120 and a log of 500 yields an
    // empty string. The size check also keeps substr from throwing when the log is shorter than
    // the offset.
    const std::string text = readText(windowLog().string());
    return text.size() > offset ? text.substr(offset) : std::string();
}

std::uintmax_t logSize() {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(windowLog(), error);
    // A log that does not exist yet counts as 0, so all of a newly made log is taken as new.
    return error ? 0 : size;
}

// A settings file as an earlier run left it: the camera type is chosen, so
// that no first-start question waits for an answer.
void writeSettings(const std::string& lines) {
    fs::create_directories(settingsDirectory());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the caller starts a program.
    std::ofstream(settingsDirectory() / "settings.conf")
        << "[" << app::settings::settingsKeyPath << "]\nCAMTYPE int 2\n"
        << lines;
}

TEST(WindowProgram, HelpAndUnknownOptionsAnswerBeforeAnythingStarts) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* answer;
        bool onStdout;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: nightjar", true},
        {{"--no-such-option"}, 2, "unknown option --no-such-option", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const std::uintmax_t before = logSize();
        const ProgramRun run = runProgram(windowProgram, c.arguments, 60000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE((c.onStdout ? run.out : run.err).find(c.answer), std::string::npos)
            << run.out << run.err;
        // Nothing here removes the directory, so the check holds only if no earlier test has made
        // it under the same XDG_CONFIG_HOME.
        EXPECT_FALSE(fs::exists(settingsDirectory())) << "settings or key files were made";
        EXPECT_EQ(logSince(before).find("Nightjar started"), std::string::npos);
    }
}

TEST(WindowProgram, TerminationSignalsSaveTheSettingsAndLogTheStop) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // Each signal starts from a fresh directory; otherwise the settings saved in the SIGTERM
        // pass would satisfy the ETIM check of the SIGINT pass.
        fs::remove_all(settingsDirectory());
        writeSettings("");
        const std::uintmax_t before = logSize();
        ProgramChild child(windowProgram, {"--no-splash"});
        // Running once it has logged its start.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (logSince(before).find("Nightjar started") == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The loop above also ends when its 60 seconds are over, so the start has to be checked
        // again before a signal is sent.
        ASSERT_NE(logSince(before).find("Nightjar started"), std::string::npos);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(kill(child.pid(), signalNumber), 0);
        const ProgramRun run = child.wait(30000);
        // A signal left to its default action would end the process and show up here; 0 means the
        // program took the signal and exited by itself.
        EXPECT_EQ(run.endSignal, 0);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(logSince(before).find("Nightjar stopped"), std::string::npos);
        // Saved at the end: more than the single value written above.
        EXPECT_NE(readText((settingsDirectory() / "settings.conf").string()).find("\nETIM "),
                  std::string::npos);
    }
}

TEST(WindowProgram, AScreenshotRunLeavesTheStoredSettingsAlone) {
    TempDir dir;
    const std::string stored = "DIR text \"" + dir.dir() + "\"\nETIM int 2500\n";
    writeSettings(stored);
    // The comparison uses the whole file as it is on disk, with the section header and CAMTYPE
    // line that writeSettings adds, so a mere rewrite in another order would fail too.
    const std::string before = readText((settingsDirectory() / "settings.conf").string());
    const ProgramRun run =
        runProgram(windowProgram, {"--capture", "--screenshot", dir.file("shot.png")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(dir.file("shot.png")));
    EXPECT_EQ(readText((settingsDirectory() / "settings.conf").string()), before);
}

TEST(CaptureProgram, AWarningAfterAGoodCaptureStillExitsWithSuccess) {
    TempDir dir;
    // Frames larger than the program likes: a warning, yet the image is taken.
    const ProgramRun run =
        runProgram(captureProgram, {"--size", "2000x1000", "--images", "1", "--frames", "1",
                                    "--dir", dir.dir(), "--prefix", "shot-"});
    EXPECT_NE(run.out.find("reduce the image size"), std::string::npos) << run.out;
    // Either number is accepted for the single image, so the test does not depend on where
    // numbering starts.
    EXPECT_TRUE(fs::exists(dir.file("shot-000.fit")) || fs::exists(dir.file("shot-001.fit")))
        << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST(CaptureProgram, ACaptureThatWritesNothingFails) {
    TempDir dir;
    // The image directory is a file: no image can be written.
    const std::string notADirectory = dir.file("file");
    std::ofstream(notADirectory) << "x";
    const ProgramRun run =
        runProgram(captureProgram, {"--images", "1", "--frames", "1", "--dir", notADirectory});
    EXPECT_NE(run.exitCode, 0) << run.out;
    // A killed or hung run reports -1, which the check for a nonzero code alone would accept as
    // the expected failure.
    EXPECT_NE(run.exitCode, -1) << "did not end";
}

}  // namespace
}  // namespace nj::test
