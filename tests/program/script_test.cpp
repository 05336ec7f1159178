// nightjar /s as the main job without a display: the demo script and what it
// writes (read back by astropy), a script that cannot be opened, and a stop
// signal during a script.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/program/programrun.h"
#include "tests/support/tempdir.h"

namespace nj::test {
namespace {

namespace fs = std::filesystem;

const std::string windowProgram = NJ_WINDOW_PROGRAM;
const std::string demoScript = std::string(NJ_SOURCE_DIR) + "/examples/demo.txt";
// Debian's astropy loads only under the system interpreter.
const char* const systemPython = "/usr/bin/python3";

// The child starts in the directory the test is in at the fork.
class InDirectory {
  public:
    explicit InDirectory(const fs::path& path) : before_(fs::current_path()) {
        fs::current_path(path);
    }
    ~InDirectory() { fs::current_path(before_); }

  private:
    fs::path before_;
};

std::string logText() {
    return readText((fs::path(windowProgram).parent_path() / "nightjar.log").string());
}

TEST(ScriptProgram, DemoRunsHeadlessAndWritesItsFiles) {
    TempDir dir;
    ProgramRun run;
    {
        InDirectory inside(dir.path());
        run = runProgram(windowProgram, {"--no-splash", "/s", demoScript}, 120000);
    }
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* name :
         {"demo_000.fit", "demo_004.fit", "demo_stack.fit", "demo_stack.jpg",
          "demo_stack_analysis.txt", "demo_stack_stars.txt", "demo_000_004_analysis.txt"})
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    // Nothing went wrong on the way: no message box was answered.
    EXPECT_EQ(run.err.find("nightjar: "), std::string::npos) << run.err;

    // The stack is the sum of five calibrated images of one size.
    const std::string check = dir.file("check.py");
    std::ofstream(check)
        << "import sys\n"
           "from astropy.io import fits\n"
           "member = fits.getdata(sys.argv[1]).astype('float64')\n"
           "stack = fits.getdata(sys.argv[2]).astype('float64')\n"
           "print(stack.shape == member.shape, round(stack.mean() / member.mean()))\n";
    ASSERT_TRUE(fs::exists(systemPython)) << "python3-astropy is needed (scripts/install-deps.sh)";
    const ProgramRun python =
        runProgram(systemPython, {check, dir.file("demo_002.fit"), dir.file("demo_stack.fit")});
    EXPECT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(python.out, "True 5\n") << python.err;
}

TEST(ScriptProgram, RangeAnalysisExampleWritesItsReports) {
    TempDir dir;
    ProgramRun run;
    {
        InDirectory inside(dir.path());
        run = runProgram(
            windowProgram,
            {"--no-splash", "/s", std::string(NJ_SOURCE_DIR) + "/examples/range-analysis.txt"},
            120000);
    }
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("nightjar: "), std::string::npos) << run.err;
    const std::string stars = readText(dir.file("m42_000_009_stars.txt"));
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(stars.find("m42_00" + std::to_string(i) + ".fit\n"), std::string::npos) << i;
    EXPECT_NE(readText(dir.file("m42_000_009_analysis.txt")).find("m42_009.fit\nMonochrome image"),
              std::string::npos);
}

TEST(ScriptProgram, AScriptThatCannotBeOpenedFailsTheRun) {
    TempDir dir;
    const ProgramRun run =
        runProgram(windowProgram, {"--no-splash", "/s", dir.file("missing.txt")}, 60000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("No such file " + dir.file("missing.txt")), std::string::npos)
        << run.err;
}

TEST(ScriptProgram, AStopSignalEndsTheScriptAndTheProgramCleanly) {
    TempDir dir;
    std::ofstream(dir.file("long.txt")) << "waitfor:600000\nmessage:not reached\n";
    const std::size_t before = logText().size();
    ProgramChild child(windowProgram, {"--no-splash", "/s", dir.file("long.txt")});
    // The script starts five seconds after the program.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (logText().find("Auto script", before) == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    const ProgramRun run = child.wait(30000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Script aborted."), std::string::npos) << run.err;
    EXPECT_NE(logText().find("Nightjar stopped", before), std::string::npos);
}

}  // namespace
}  // namespace nj::test
