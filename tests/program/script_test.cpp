// nightjar /s as the main job without a display: the demo script and what it
// writes (read back by astropy), a script that cannot be opened, and a stop
// signal during a script.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/settings/settingsfile.h"
#include "app/view/simulatedmount.h"
#include "tests/program/programrun.h"
#include "tests/program/starshift.h"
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

TEST(ScriptProgram, GuidedExampleKeepsTheStarInPlaceOnTheSimulatedMount) {
    TempDir dir;
    // COM2 is the simulated mount, as the example asks the user to set up.
    const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
    fs::create_directories(settings);
    std::ofstream(settings / "settings.conf") << "[" << app::settings::settingsKeyPath
                                              << "]\nCAMTYPE int 2\nCOMDEV2 text \"simulator\"\n";
    const std::size_t before = logText().size();
    ProgramRun run;
    {
        InDirectory inside(dir.path());
        run = runProgram(windowProgram,
                         {"--no-splash", "/s", std::string(NJ_SOURCE_DIR) + "/examples/guided.txt"},
                         120000);
    }
    fs::remove(settings / "settings.conf");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("nightjar: "), std::string::npos) << run.err;
    for (const char* name : {"guided_000.fit", "guided_029.fit", "guided_stack.fit"})
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;

    // The mount took more than the alignment query and the two stops of the
    // capture: the guider's moves.
    const std::string log = logText().substr(before);
    EXPECT_NE(log.find("Guide star at "), std::string::npos) << log;
    // The last mount is the one the script used: connectdriver: replaced the
    // one of the simulator connected at start.
    int commands = -1;
    const std::regex stopped("Simulated mount stopped after ([0-9]+) commands");
    for (auto m = std::sregex_iterator(log.begin(), log.end(), stopped);
         m != std::sregex_iterator(); ++m)
        commands = std::stoi((*m)[1]);
    EXPECT_GT(commands, 6) << log;

    // The mount tracks a pixel a second too slowly; guided, the star of the
    // first image is still where it was in the last, while unguided it would
    // have crept by the time between them (from the files' TIME-OBS).
    const StarShift shift =
        measureStarShift(dir.file("guided_000.fit"), dir.file("guided_029.fit"), dir.dir());
    ASSERT_TRUE(shift.measured) << shift.error;
    EXPECT_LT(shift.pixels, 2.0);
    EXPECT_GT(shift.seconds * app::simulatedMountTrackingError, shift.pixels + 2.0);
}

TEST(ScriptProgram, RelayGuidingOnTheParallelPortMovesTheSimulatedMount) {
    TempDir dir;
    // Guiding through LPT1's relays, the sky simulator's parallel port.
    const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
    fs::create_directories(settings);
    std::ofstream(settings / "settings.conf")
        << "[" << app::settings::settingsKeyPath << "]\nCAMTYPE int 2\nCP int 888\n";
    const std::size_t before = logText().size();
    std::ofstream(dir.file("relay.txt")) << "setdirectory:.\n"
                                            "connectdriver:1\n"
                                            "setmonochrome:\n"
                                            "autoguide:1\n"
                                            "guidestar:\n"
                                            "setframesperimage:4\n"
                                            "settotalimages:20\n"
                                            "autosaveimages:\n"
                                            "setfilename:relay_\n"
                                            "startcapture:\n"
                                            "autoguide:0\n";
    ProgramRun run;
    {
        InDirectory inside(dir.path());
        run = runProgram(windowProgram, {"--no-splash", "/s", dir.file("relay.txt")}, 120000);
    }
    fs::remove(settings / "settings.conf");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("nightjar: "), std::string::npos) << run.err;

    // The relays reached the mount, and took out its creep: unguided the
    // star would have moved a pixel a second.
    const std::string log = logText().substr(before);
    EXPECT_NE(log.find("Guide star at "), std::string::npos) << log;
    int relayChanges = -1;
    const std::regex stopped("Simulated mount stopped after ([0-9]+) commands");
    for (auto m = std::sregex_iterator(log.begin(), log.end(), stopped);
         m != std::sregex_iterator(); ++m)
        relayChanges = std::stoi((*m)[1]);
    EXPECT_GT(relayChanges, 4) << log;
    const StarShift shift =
        measureStarShift(dir.file("relay_000.fit"), dir.file("relay_019.fit"), dir.dir());
    ASSERT_TRUE(shift.measured) << shift.error;
    // However long the run took on a loaded machine, guiding took out most
    // of the creep it would have made.
    const double creep = shift.seconds * app::simulatedMountTrackingError;
    EXPECT_GT(creep, 2.0) << shift.seconds;
    EXPECT_LT(shift.pixels, std::max(2.0, 0.4 * creep)) << "creep " << creep;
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
