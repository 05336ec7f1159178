// The shell command: started without a shell, its arguments split by the
// quoting rules, its output in the log, and failures reported once.
#include "remote/shellcommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::remote {
namespace {

// Runs real programs through ShellCommand and checks what they received and what the host was
// told. A test fills the settings, builds a command from them and starts it from the menu or as
// after a frame; where a program does start, collect() is then polled in real time. The recorder's
// file proves the arguments, host.logLines the output and exit status, and host.messages what the
// user was shown.
const std::string recorder = NJ_ARGV_RECORDER_PATH;

// A missing file gives an empty list, so a program that never ran shows up as a failed comparison.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

class ShellCommandTest : public ::testing::Test {
  protected:
    // Real time passes until every started program has ended; false after 20 s.
    bool waitForPrograms(ShellCommand& command) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // collect() takes in output and tells whether a program still runs, so the record file and
        // the log are complete only once it returns false.
        while (command.collect()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    test::TempDir dir;
    test::TestHost host;
    ShellSettings settings;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::string record = dir.file("runs.txt");
};

TEST_F(ShellCommandTest, ArgumentsReachTheProgramAsTheQuotingRulesSplitThem) {
    settings.shellCommand = recorder + " " + record + " 'two words' \"a \\\"q\\\"\" $HOME ;|>x";
    ShellCommand command(host, settings, "");
    command.runFromMenu();
    ASSERT_TRUE(waitForPrograms(command));
    // The recorder joins its arguments with single spaces. The outer quotes are gone and \" has
    // become ", while $HOME and ;|> arrive as typed.
    EXPECT_EQ(lines(record), std::vector<std::string>{"two words a \"q\" $HOME ;|>x"});
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.logged("Shell tested"));
    EXPECT_TRUE(host.logged("Shell: recorded"));
}

TEST_F(ShellCommandTest, TheStarterNameMeansTheProgramBesideOurs) {
    settings.shellCommand = "NJstarter " + record + " /winctc /tour";
    // The third argument, here the recorder, is the program run in place of the word NJstarter.
    ShellCommand command(host, settings, recorder);
    command.runFromMenu();
    ASSERT_TRUE(waitForPrograms(command));
    EXPECT_EQ(lines(record), std::vector<std::string>{"/winctc /tour"});
}

TEST_F(ShellCommandTest, AProgramThatCannotStartIsShownFromTheMenu) {
    settings.shellCommand = "\"/no/such dir/tool\" -x 1";
    ShellCommand command(host, settings, "");
    command.runFromMenu();
    // Checked without waiting: a failed start is reported before runFromMenu() returns.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "The executable with path:\n\"/no/such dir/tool\"\nwith arguments:\n -x 1\ndid "
              "not succeed.");
    EXPECT_TRUE(host.logged("Shell tested"));
}

TEST_F(ShellCommandTest, AfterFramesAFailureIsLoggedOncePerCapture) {
    settings.shellCommand = "/no/such/tool 'open";
    ShellCommand command(host, settings, "");
    auto failures = [&] {
        int count = 0;
        for (const std::string& line : host.logLines)
            count += line.rfind("The executable with path: ", 0) == 0;
        return count;
    };
    command.captureStarted();
    for (int frame = 0; frame < 5; ++frame) command.runAfterFrame();
    EXPECT_EQ(failures(), 1);
    EXPECT_TRUE(host.messages.empty());
    // A new capture rearms the report, so the next failing frame adds the second line.
    command.captureStarted();
    command.runAfterFrame();
    EXPECT_EQ(failures(), 2);
}

// Real programs that write a lot: each collect() reads a bounded amount and
// returns, long lines are cut, control characters shown, and one program
// logs a bounded number of lines.
TEST_F(ShellCommandTest, OutputIsReadInBoundedStepsAndCutForTheLog) {
    auto shellLines = [&] {
        std::vector<std::string> found;
        for (const std::string& line : host.logLines)
            if (line.rfind("Shell: ", 0) == 0) found.push_back(line.substr(7));
        return found;
    };
    {
        // Never ends by itself: many collects, each of which returns.
        settings.shellCommand = "/usr/bin/yes many";
        ShellCommand command(host, settings, "");
        command.runFromMenu();
        // This program would run waitForPrograms() into its limit, so a fixed number of polls
        // stands in for it.
        for (int i = 0; i < 200; ++i) {
            EXPECT_TRUE(command.collect());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Twenty lines, then a single notice, however much more arrives.
        std::vector<std::string> expected(20, "many");
        expected.push_back(moreOutputText);
        EXPECT_EQ(shellLines(), expected);
    }
    host.logLines.clear();
    settings.shellCommand = "/usr/bin/head -c 2000000 /dev/zero";
    ShellCommand zeros(host, settings, "");
    zeros.runFromMenu();
    ASSERT_TRUE(waitForPrograms(zeros));
    const std::string nul = "\\x00";
    std::string cut;
    // The zeros hold no newline and so form one line: 500 bytes shown as four characters each,
    // 2000 in all, before the dots.
    for (int i = 0; i < 500; ++i) cut += nul;
    EXPECT_EQ(shellLines(), std::vector<std::string>{cut + "..."});

    host.logLines.clear();
    settings.shellCommand = "/usr/bin/printf 'red\\033[31m\\a\\r\\nok\\r\\n'";
    ShellCommand controls(host, settings, "");
    controls.runFromMenu();
    ASSERT_TRUE(waitForPrograms(controls));
    // Octal 033 is hex 1B. The carriage return before each newline is dropped, not shown as \x0D.
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"red\\x1B[31m\\x07", "ok"}));
}

TEST_F(ShellCommandTest, ANonZeroExitIsLogged) {
    settings.shellCommand = recorder;  // without a file to write to
    ShellCommand command(host, settings, "");
    command.runFromMenu();
    ASSERT_TRUE(waitForPrograms(command));
    // With argc 1 the recorder returns 2 before it opens or prints anything.
    EXPECT_TRUE(host.logged("Shell: exited with status 2"));
}

}  // namespace
}  // namespace nj::remote
