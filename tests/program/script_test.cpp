// nightjar /s as the main job without a display: the demo script and what it
// writes (read back by astropy), a script that cannot be opened, and a stop
// signal during a script.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "app/settings/settingsfile.h"
#include "app/view/simulatedmount.h"
#include "tests/program/programrun.h"
#include "tests/program/starshift.h"
#include "tests/support/indiserver.h"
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

// The folder a run of scripts/run-demo.sh printed; empty when none.
std::string outputFolder(const std::string& out) {
    const std::string marker = "Output folder: ";
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t end = out.find("/ ", at);
    return end == std::string::npos ? std::string()
                                    : out.substr(at + marker.size(), end - at - marker.size());
}

// ./run.sh without a display, twice in a row: each run has a folder of its
// own, and the second stack is made from the second run's frames (its
// time card is that of the last member it loaded) and not the first's.
TEST(ScriptProgram, TheDemoRunTwiceStacksEachRunsOwnFrames) {
    TempDir dir;
    const std::string runDemo = std::string(NJ_SOURCE_DIR) + "/scripts/run-demo.sh";
    const ProgramEnvironment environment{{"NJ_DEMO_DIR", dir.file("demo-output")}};
    std::vector<std::string> folders;
    for (int i = 0; i < 2; ++i) {
        const ProgramRun run =
            ProgramChild(runDemo, {windowProgram, demoScript}, environment).wait(120000);
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("File number moved on"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("image 5 of 5 saved: demo_004.fit"), std::string::npos) << run.out;
        folders.push_back(outputFolder(run.out));
        ASSERT_TRUE(fs::is_directory(folders.back())) << run.out;
        EXPECT_EQ(fs::path(folders.back()).parent_path(), fs::path(dir.file("demo-output")));
        EXPECT_NE(run.out.find("  demo_stack.fit ("), std::string::npos) << run.out;
    }
    ASSERT_NE(folders[0], folders[1]);

    const std::string check = dir.file("check.py");
    std::ofstream(check)
        << "import sys\n"
           "from astropy.io import fits\n"
           "first, second = sys.argv[1], sys.argv[2]\n"
           "def time(folder, name): return fits.getheader(folder + '/' + name)['TIME-OBS']\n"
           "stack1 = fits.getdata(first + '/demo_stack.fit')\n"
           "stack2 = fits.getdata(second + '/demo_stack.fit')\n"
           "print(time(second, 'demo_stack.fit') == time(second, 'demo_004.fit'),\n"
           "      time(second, 'demo_stack.fit') != time(first, 'demo_004.fit'),\n"
           "      bool((stack1 != stack2).any()))\n";
    const ProgramRun python = runProgram(systemPython, {check, folders[0], folders[1]});
    EXPECT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(python.out, "True True True\n") << python.err;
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

// The guide port INDI as the settings keep it: the program connects the
// server's telescope itself and a goto reaches it.
TEST(ScriptProgram, AGotoReachesTheIndiTelescopeTheSettingsName) {
    IndiServer server({"indi_simulator_telescope"});
    ASSERT_TRUE(server.running()) << "indiserver with indi_simulator_telescope did not start";
    TempDir dir;
    const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
    fs::create_directories(settings);
    std::ofstream(settings / "settings.conf")
        << "[" << app::settings::settingsKeyPath << "]\nCAMTYPE int 2\nCP int -1\nINMS text \""
        << server.address() << "\"\n";
    const std::size_t before = logText().size();
    std::ofstream(dir.file("goto.txt")) << "gotohpp:05 35 17 S05 23 28\n";
    ProgramRun run;
    {
        InDirectory inside(dir.path());
        run = runProgram(windowProgram, {"--no-splash", "/s", dir.file("goto.txt")}, 60000);
    }
    fs::remove(settings / "settings.conf");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string log = logText().substr(before);
    EXPECT_NE(log.find("INDI goto: RA 5.58806 DEC -5.3911"), std::string::npos) << log;
    EXPECT_EQ(log.find("No response"), std::string::npos) << log;
    // The telescope's own target, as another client reads it.
    EXPECT_NEAR(std::stod(server.property("Telescope Simulator.TARGET_EOD_COORD.RA")),
                5 + 35 / 60.0 + 17 / 3600.0, 1e-6);
    EXPECT_NEAR(std::stod(server.property("Telescope Simulator.TARGET_EOD_COORD.DEC")),
                -(5 + 23 / 60.0 + 28 / 3600.0), 1e-6);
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

// The exit status says whether the script ran without a reported problem;
// each report names the script line on stderr, and each saved image is one
// line on stdout.
TEST(ScriptProgram, ExitStatusAndConsoleLinesSayHowTheScriptWent) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string lines;
        int exitCode;
        std::vector<std::string> errLines;
        std::vector<std::string> outLines;
    };
    const std::string folder = "setdirectory:" + dir.dir() + "\n";
    const Case cases[] = {
        {"clean",
         folder + "connectdriver:1\nsetframesperimage:1\nsettotalimages:2\n"
                  "autosaveimages:\nsetfilename:p_\nstartcapture:\n",
         0,
         {},
         {"image 1 of 2 saved: p_000.fit", "image 2 of 2 saved: p_001.fit"}},
        {"unknown", "; fine\nhello\n", 1, {":2: Script item not recognised: hello"}, {}},
        {"failed", folder + "loadfit:missing.fit\n", 1, {":2: "}, {}},
    };
    std::vector<std::unique_ptr<ProgramChild>> children;
    for (const Case& c : cases) {
        std::ofstream(dir.file(std::string(c.name) + ".txt")) << c.lines;
        const fs::path config = dir.path() / (std::string("config-") + c.name);
        fs::create_directories(config);
        children.push_back(std::make_unique<ProgramChild>(
            windowProgram,
            std::vector<std::string>{"--no-splash", "/s", dir.file(std::string(c.name) + ".txt")},
            ProgramEnvironment{{"XDG_CONFIG_HOME", config.string()}}));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const ProgramRun run = children[i]->wait(120000);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::string script = dir.file(std::string(c.name) + ".txt");
        for (const std::string& line : c.errLines)
            EXPECT_NE(run.err.find("nightjar: " + script + line), std::string::npos) << run.err;
        if (c.errLines.empty()) EXPECT_EQ(run.err.find("nightjar: "), std::string::npos) << run.err;
        std::string expectedOut;
        for (const std::string& line : c.outLines) expectedOut += line + "\n";
        EXPECT_EQ(run.out, expectedOut);
    }
}

// How often the text occurs in the log after offset.
std::size_t logCount(const std::string& text, std::size_t offset) {
    const std::string log = logText();
    std::size_t count = 0;
    for (std::size_t at = log.find(text, offset); at != std::string::npos;
         at = log.find(text, at + text.size()))
        ++count;
    return count;
}

TEST(ScriptProgram, ALoopThatNeverWaitsEndsOnEachStopSignalAndKeepsItsSettings) {
    TempDir dir;
    const std::string loop = dir.file("loop.txt");
    std::ofstream(loop) << "setexposuretime:4321\nsetframesperimage:1\nrewind:\n";
    struct Stopped {
        int signalNumber;
        fs::path config;
        std::unique_ptr<ProgramChild> child;
    };
    std::vector<Stopped> programs;
    const std::size_t before = logText().size();
    // One program per signal, side by side, each with settings of its own.
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        const fs::path config = dir.path() / ("config-" + std::to_string(signalNumber));
        fs::create_directories(config);
        programs.push_back({signalNumber, config,
                            std::make_unique<ProgramChild>(
                                windowProgram, std::vector<std::string>{"--no-splash", "/s", loop},
                                ProgramEnvironment{{"XDG_CONFIG_HOME", config.string()}})});
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (logCount("Auto script " + loop, before) < programs.size() &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(logCount("Auto script " + loop, before), programs.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (Stopped& program : programs)
        ASSERT_EQ(kill(program.child->pid(), program.signalNumber), 0);
    for (Stopped& program : programs) {
        SCOPED_TRACE(program.signalNumber);
        const ProgramRun run = program.child->wait(30000);
        ASSERT_FALSE(run.timedOut) << "the loop did not stop";
        EXPECT_EQ(run.endSignal, 0);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("Script aborted."), std::string::npos) << run.err;
        EXPECT_NE(readText((program.config / "nightjar" / "settings.conf").string())
                      .find("\nETIM int 4321\n"),
                  std::string::npos);
    }
    EXPECT_EQ(logCount("Nightjar stopped", before), programs.size());
}

}  // namespace
}  // namespace nj::test
