// The interpreter on the view: line matching, one row per command group,
// the waits on virtual time, chaining, capture and the default script.
#include "scripting/scriptrunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "scripting/scriptcommands.h"
#include "tests/scripting/scripttestsupport.h"

namespace nj::test {
namespace {

namespace fs = std::filesystem;

using ScriptLines = ScriptTest;

// Empty lines and comments pass silently. Names are matched with their case and from the first
// character, so capitals or a leading blank make a line unknown. Only the last line counts, which
// is why the total is 5 and not 4.
TEST_F(ScriptLines, UnknownLinesAreReportedWithTheirLineEndAndTheScriptGoesOn) {
    run("; a comment\n\nsetframesperimage:3\nhello\n SETTOTALIMAGES:4\nSetTotalImages:4\n"
        " settotalimages:4\nsettotalimages:5\n");
    EXPECT_EQ(view.captureSettings.framesPerImage, 3);
    EXPECT_EQ(view.captureSettings.totalImages, 5);
    // Each report ends in a line feed because the reader hands the line over with its end, and the
    // message repeats it unchanged.
    const std::vector<std::string> expected = {"Script item not recognised: hello\n",
                                               "Script item not recognised:  SETTOTALIMAGES:4\n",
                                               "Script item not recognised: SetTotalImages:4\n",
                                               "Script item not recognised:  settotalimages:4\n"};
    EXPECT_EQ(host.messages, expected);
}

// Each report names the file and line it came from, also in a called
// script (by the name the script gave it) and after coming back from it,
// and counts as a problem of the run.
TEST_F(ScriptLines, ReportsNameTheirScriptAndLineAndCountAsProblems) {
    writeScript("called.txt", "\nsettotalimages:x\nreturn:\n");
    const std::string top = writeScript("top.txt", "; first\nhello\nnewscript:called.txt\nbye\n");
    view.script.runScript(top);
    EXPECT_EQ(host.messageOrigins,
              (std::vector<std::string>{top + ":2", "called.txt:2", top + ":4"}));
    // Two unknown lines and one unreadable number, from both files, add to a single count.
    EXPECT_EQ(view.script.problemsReported, 3);
    // The end message is no problem, and nothing counts once the script has ended.
    host.schedule(host.now() + 500, [this] { view.onKey(app::ViewKey::escape); });
    run("waitfor:1000\n");
    EXPECT_EQ(host.messages.back(), "Script aborted.");
    // The end message belongs to no line, so its origin is empty. The count below is still 3 after
    // this second run, so starting a script does not set it back.
    EXPECT_EQ(host.messageOrigins.back(), "");
    host.message("after the script");
    EXPECT_EQ(view.script.problemsReported, 3);
}

TEST_F(ScriptLines, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
    // Without the skip, the three bytes would stand before the command name and the line would not
    // be recognised.
    run("\xEF\xBB\xBFsettotalimages:7\n");
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_EQ(view.captureSettings.totalImages, 7);
}

// A live preview redraws the window all the time: the message stays.
TEST_F(ScriptLines, AMessageStaysWhileTheScriptWaits) {
    // The redraw falls in the middle of the three second wait, and the title is read 1 ms later,
    // once the redraw has had its turn. The check therefore runs inside the call to run below.
    host.schedule(host.now() + 1500, [this] {
        host.requestRedraw(host::redrawFull);
        host.schedule(host.now() + 1, [this] {
            EXPECT_EQ(host.lastTitle(), "Nightjar - script message: slewing");
        });
    });
    run("message:slewing\nwaitfor:3000\n");
    EXPECT_EQ(view.display.titleText, scripting::normalTitle);
}

TEST_F(ScriptLines, SaveCommandsSayWhatTheyDid) {
    connectSimulator();
    // One frame gives the image to save. The folder "none" does not exist, so saving the
    // configuration must fail while the script itself goes through.
    run("setframesperimage:1\nnosaveimages:\nstartcapture:\nsave16fit:sixteen.fit\n"
        "saveconfigfile:" +
        dir.file("none/night.cfg") + "\n");
    EXPECT_TRUE(host.logged("sixteen.fit saved as 16-bit Fits"));
    // The successful save is found in the log and adds no message; the failed one gives both a
    // message and a log line.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "The configuration could not be saved to [" +
                                    dir.file("none/night.cfg") +
                                    "].\nThe file there, if any, is unchanged.");
    // Compares just the beginning of the last log line, as text may follow the path.
    EXPECT_EQ(
        host.logLines.back().rfind("Configuration not saved " + dir.file("none/night.cfg"), 0), 0u);
}

TEST_F(ScriptLines, ToggleExternalSwitchesClipboardControlAlsoWithoutACamera) {
    // Two separate scripts: the switch outlives the script that set it, and the second run turns
    // it back. No source is connected on purpose.
    run("toggleexternal:\n");
    EXPECT_TRUE(view.remote.clipboard().on());
    run("toggleexternal:\n");
    EXPECT_FALSE(view.remote.clipboard().on());
}

TEST_F(ScriptLines, ANumberThatCannotBeReadIsReportedAndChangesNothing) {
    // Set beforehand, so that a reset to some default would show as well as a wrongly read number.
    view.captureSettings.framesPerImage = 6;
    run("setframesperimage:many\n");
    EXPECT_EQ(view.captureSettings.framesPerImage, 6);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Script number not understood: setframesperimage:many\n");
}

TEST_F(ScriptLines, TitleShowsTheRunningScriptAndComesBackAtTheEnd) {
    run("message:hello\n");
    EXPECT_EQ(scriptMessages(), std::vector<std::string>{"hello"});
    // The message is shown in the title and not in a message box, so the title has to be back to
    // normal once the script is over.
    EXPECT_EQ(view.display.titleText, scripting::normalTitle);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ScriptLines, AMissingFileSaysSo) {
    view.script.runScript(dir.file("none.txt"));
    EXPECT_EQ(host.messages, std::vector<std::string>{"No such file " + dir.file("none.txt")});
    EXPECT_TRUE(view.script.lastScriptNotOpened);
}

// One row per command group: the lines and what they leave behind.
struct GroupCase {
    // One row of the table below. The check gets the fixture as its argument, so the lambdas need
    // to capture nothing.
    const char* group;
    std::string lines;
    std::function<void(ScriptTest&)> check;
};

TEST_F(ScriptLines, EachCommandGroupChangesTheStateItNames) {
    // The rows run one after the other on the same view. What a row sets stays for the next one
    // unless the loop resets it, so a row that depends on a setting should make it itself.
    const GroupCase cases[] = {
        {"flow", "noautoquit:\n",
         [](ScriptTest& t) { EXPECT_FALSE(t.view.script.autoQuitAfterScript); }},
        {"capture",
         "setframesperimage:12\nsettotalimages:3\nsetcolour:\nsetfilename:m42-\nsetfileindex:7\n"
         "nosaveimages:\n",
         [](ScriptTest& t) {
             EXPECT_EQ(t.view.captureSettings.framesPerImage, 12);
             EXPECT_EQ(t.view.captureSettings.totalImages, 3);
             EXPECT_TRUE(t.view.image.colourImages);
             EXPECT_EQ(t.view.captureSettings.fileNamePrefix, "m42-");
             EXPECT_EQ(t.view.captureSettings.fileNumber, 7);
             EXPECT_FALSE(t.view.captureSettings.saveFits);
             // Looks through all titles shown during the run, as the title has changed back by the
             // time the check is made.
             EXPECT_NE(std::find(t.host.titles.begin(), t.host.titles.end(),
                                 "Nightjar - scripting: m42-"),
                       t.host.titles.end());
         }},
        {"long exposure", "setexposuretime:2500\nsetfinaletime:20\nsetpostexposuretime:30\n",
         [](ScriptTest& t) {
             EXPECT_EQ(t.view.longExposure.exposureMs, 2500);
             EXPECT_EQ(t.view.longExposure.finaleMs, 20);
             EXPECT_EQ(t.view.longExposure.postMs, 30);
         }},
        {"files", "setfilename:m42-\nsetfileindex:7\nsavefit:\nsavejpg:x.jpg\n",
         [](ScriptTest& t) {
             EXPECT_TRUE(fs::exists(t.dir.file("m42-0007.fit")));
             EXPECT_TRUE(fs::exists(t.dir.file("x.jpg")));
             // savefit: without a name takes the automatic name with number 7 and moves the number
             // on to 8. x.jpg is a full name, so it leaves the number alone.
             EXPECT_EQ(t.view.captureSettings.fileNumber, 8);
         }},
        {"calibration", "usecurrentdark:\noffsetdark:5\nenabledarkonsave:\n",
         [](ScriptTest& t) {
             EXPECT_TRUE(t.view.calibration.darkPresent);
             EXPECT_TRUE(t.view.calibration.darkForSaving);
             EXPECT_FALSE(t.view.calibration.darkForDisplay);
             // The dark is a copy of the current image with the offset added, so each value
             // compares with the image still in the view. Only the use for saving was enabled, not
             // the one for display.
             EXPECT_EQ(t.view.image.darkRed[0], t.view.image.planeRed[0] + 5);
         }},
        {"analysis", "analyse:h.txt\nfindstars:5 s.txt\nfindstars:5\n",
         [](ScriptTest& t) {
             EXPECT_NE(t.readText(t.dir.file("h.txt")).find("Pixel values"), std::string::npos);
             EXPECT_TRUE(fs::exists(t.dir.file("s.txt")));
             // The third line has a star count but no filename; it is refused, while the file from
             // the line before stays.
             EXPECT_EQ(t.host.messages.back(),
                       "findstars: requires number-of-stars <space> filename.\nCommand ignored.");
         }},
        {"ftp",
         "setftpserver:ftp.example.org\nsetftpusername:obs\nsetftpformatjpg:\nenableautoftp:\n",
         [](ScriptTest& t) {
             const remote::FtpSettings& ftp = t.view.remote.settings.ftp;
             EXPECT_EQ(ftp.ftpServer, "ftp.example.org");
             EXPECT_EQ(ftp.ftpUser, "obs");
             EXPECT_EQ(ftp.ftpFormat, 1);
             EXPECT_TRUE(ftp.ftpEnabled);
         }},
        {"mount", "goto:12 34.5 N54 32\n",
         [](ScriptTest& t) {
             // No port was opened, so nothing is sent (the exchange itself is
             // in scriptmount_test.cpp).
             EXPECT_EQ(t.host.messages,
                       std::vector<std::string>{"Attempted GOTO without opening comm port"});
         }},
    };
    for (const GroupCase& c : cases) {
        // Names the group in any failure, since all rows share the same loop.
        SCOPED_TRACE(c.group);
        // Each row starts from one captured monochrome image.
        if (!view.connectedSource()) connectSimulator();
        // Undoes what earlier rows left, such as 12 frames, three images and colour from the
        // capture row, so that the capture below gives one image and writes no file.
        view.image.colourImages = false;
        view.captureSettings.totalImages = 1;
        view.captureSettings.framesPerImage = 1;
        view.captureSettings.saveFits = false;
        run("startcapture:\n");
        ASSERT_TRUE(view.image.meta.imageValid);
        // Emptied after the capture, because the mount row compares the complete list of messages.
        host.messages.clear();
        run(c.lines);
        c.check(*this);
    }
}

TEST_F(ScriptLines, AnalysisWithoutAnImageSaysSo) {
    run("analyse:h.txt\n");
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"There is no image to analyse.  Check the script file."});
    // The command gives up before it creates the report, so no empty file is left behind.
    EXPECT_FALSE(fs::exists(dir.file("h.txt")));
}

// ------------------------------------------------------------------ waits ---

using ScriptWaits = ScriptTest;

TEST_F(ScriptWaits, WaitUntilAPastTimeReturnsAtOnceAndAFutureOneWaitsForIt) {
    std::tm local{};
    // Taken from the host's own clock, which the waits run on, and not from the clock of the
    // machine.
    const std::time_t start = host.wallClock().seconds;
    localtime_r(&start, &local);
    // Midnight would wrap to tomorrow; the fixed wall start is far from it.
    ASSERT_LT(local.tm_hour, 23);
    // The start of the current hour is never later than now, and the start of the next one is
    // always ahead. At 20:15:30 they are 20:00:00 and 21:00:00.
    const std::string past = std::to_string(local.tm_hour) + ":00:00";
    const std::string future = std::to_string(local.tm_hour + 1) + ":00:00";

    const std::int64_t before = host.now();
    run("waituntil:" + past + "\n");
    EXPECT_LT(host.now() - before, 2000);

    run("waituntil:" + future + "\n");
    // What is left of the current hour, in milliseconds. At 15 minutes and 30 seconds past, that
    // is 3600 - 900 - 30 = 2670 seconds, or 2670000.
    const std::int64_t expected = (3600 - local.tm_min * 60 - local.tm_sec) * 1000LL;
    EXPECT_GE(host.now() - before, expected);
    // The time is measured from before the first script, so the margin has to cover that run as
    // well.
    EXPECT_LT(host.now() - before, expected + 3000);
    EXPECT_EQ(host.waitCursorDepth, 0);
}

TEST_F(ScriptWaits, WaitForRunsOnTheVirtualClockAndEscapeEndsItAndTheScript) {
    const std::int64_t before = host.now();
    run("waitfor:2500\nmessage:after\n");
    EXPECT_GE(host.now() - before, 2500);
    EXPECT_EQ(scriptMessages(), std::vector<std::string>{"after"});

    // Cleared so that "after" from the first script is not found again when the second one is
    // checked.
    host.titles.clear();
    const std::int64_t start = host.now();
    host.schedule(start + 3000, [this] { view.onKey(app::ViewKey::escape); });
    run("waitfor:60000\nmessage:not reached\n");
    // Escape comes at 3000 ms of a 60000 ms wait. Ending within 5000 shows that the wait itself
    // was broken off, not merely the lines after it.
    EXPECT_LT(host.now() - start, 5000);
    EXPECT_TRUE(scriptMessages().empty());
    EXPECT_EQ(host.messages, std::vector<std::string>{"Script aborted."});
    // The request is withdrawn when the script ends; left standing, it could reach the next
    // script.
    EXPECT_FALSE(view.script.abortRequested);
}

// --------------------------------------------------------------- chaining ---

using ScriptChaining = ScriptTest;

TEST_F(ScriptChaining, NestedScriptsReturnToTheLineAfterTheirCall) {
    // The line after return: must never run.
    writeScript("c.txt", "message:c\nreturn:\nmessage:c not reached\n");
    writeScript("b.txt", "message:b1\nnewscript:c.txt\nmessage:b2\nreturn:\n");
    writeScript("a.txt", "message:a1\nnewscript:b.txt\nmessage:a2\nreturn:\nmessage:a3\n");
    // At the top level return: has no caller to go back to and is passed over, so top1 still
    // appears. In a.txt the same command goes back to the line after the call, which is why a3 is
    // missing from the expected list.
    run("return:\nmessage:top1\nnewscript:a.txt\nmessage:top2\n");
    const std::vector<std::string> expected = {"top1", "a1", "b1", "c", "b2", "a2", "top2"};
    EXPECT_EQ(scriptMessages(), expected);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ScriptChaining, ARecursiveScriptIsBoundedByTheStackAndEscape) {
    // Calls itself for ever; the stack stays at nine entries and the
    // waits keep Escape working.
    host.schedule(host.now() + 5000, [this] { view.onKey(app::ViewKey::escape); });
    // Escape comes after 5000 ms and each round waits 100, so some 50 calls are made, many more
    // than the nine entries the stack holds.
    run("waitfor:100\nnewscript:script.txt\n");
    EXPECT_EQ(host.messages, std::vector<std::string>{"Script aborted."});
}

TEST_F(ScriptChaining, AFailedSwitchEndsTheScriptAtOnce) {
    run("newscript:missing.txt\nmessage:not reached\n");
    // The failed switch gives this one message and no other, and the line after it is not run.
    EXPECT_EQ(host.messages, std::vector<std::string>{"newscript: command with invalid file name"});
    EXPECT_TRUE(scriptMessages().empty());
    // The running title is still shown here, unlike after a script that reaches its end.
    EXPECT_EQ(view.display.titleText, scripting::scriptRunningTitle);
}

TEST_F(ScriptChaining, RewindRepeatsUntilEscape) {
    // Rounds begin at about 0, 1000, 2000 and 3000 ms; Escape at 3500 falls in the fourth wait,
    // hence four messages.
    host.schedule(host.now() + 3500, [this] { view.onKey(app::ViewKey::escape); });
    run("message:round\nwaitfor:1000\nrewind:\n");
    EXPECT_EQ(scriptMessages().size(), 4u);
}

// ---------------------------------------------------------------- capture ---

using ScriptCapture = ScriptTest;

TEST_F(ScriptCapture, StartCaptureWaitsUntilTheSequenceHasFinished) {
    connectSimulator();
    // savefit stands directly after startcapture, so it depends on the command holding the script
    // until the last image is finished.
    run("setframesperimage:2\nsettotalimages:3\nsetfilename:m42_\nstartcapture:\nsavefit:after."
        "fit\n");
    EXPECT_FALSE(view.capture.running());
    for (const char* name : {"m42_000.fit", "m42_001.fit", "m42_002.fit", "after.fit"})
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ScriptCapture, EscapeDuringTheCaptureEndsBoth) {
    connectSimulator();
    // 500 ms is early in a sequence of 50 images of 100 frames, so the capture is still running
    // when the key arrives.
    host.schedule(host.now() + 500, [this] { view.onKey(app::ViewKey::escape); });
    run("setframesperimage:100\nsettotalimages:50\nstartcapture:\nmessage:not reached\n");
    EXPECT_FALSE(view.capture.running());
    EXPECT_TRUE(scriptMessages().empty());
    EXPECT_EQ(host.messages.back(), "Script aborted.");
}

TEST_F(ScriptCapture, ACaptureThatCannotStartDoesNotHoldTheScript) {
    run("startcapture:\n");
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Script cannot start capture without a driver connected"});
    connectSimulator();
    host.messages.clear();
    // The folder does not exist, so the capture refuses to start. With no sequence to wait for,
    // the script must go on at once and not wait for an end that never comes.
    view.captureSettings.imageDirectory = dir.file("gone");
    run("startcapture:\nmessage:went on\n");
    EXPECT_EQ(scriptMessages(), std::vector<std::string>{"went on"});
    EXPECT_EQ(host.messages.size(), 1u);  // the capture's own refusal
}

TEST_F(ScriptCapture, CaptureAviWithoutARecordingSourceCountsDown) {
    const std::int64_t start = host.now();
    // With no source connected nothing can be recorded, yet the command still takes its 10 seconds
    // on the virtual clock, with up to 3 more allowed, and writes no file.
    run("captureavi:10,15,moon.avi\n");
    EXPECT_GE(host.now() - start, 10000);
    EXPECT_LT(host.now() - start, 13000);
    EXPECT_FALSE(fs::exists(dir.file("moon.avi")));
    // Blanks in place of commas leave the arguments unreadable; the message repeats the refused
    // line and says how to separate them.
    run("captureavi:10 15 moon.avi\n");
    EXPECT_EQ(host.messages.back(),
              "Arguments not understood in captureavi:10 15 moon.avi\n\nSeparate the three "
              "arguments with commas.");
}

// --------------------------------------------------------- default script ---

using DefaultScript = ScriptTest;

TEST_F(DefaultScript, ClosesTheProgramUnlessTheScriptSaysNoAutoQuit) {
    // The program is asked to quit when this script ends, as nothing in it says otherwise.
    view.script.defaultScriptName = writeScript("d.txt", "message:d\n");
    view.runCommand(scripting::defaultScriptKey);
    EXPECT_TRUE(host.quitRequested);
    EXPECT_TRUE(host.logged("Auto script " + dir.file("d.txt")));

    // The host keeps the request from the first run, so it is reset before the script with
    // noautoquit: is tried.
    host.quitRequested = false;
    view.script.defaultScriptName = writeScript("d.txt", "noautoquit:\n");
    view.runCommand(scripting::defaultScriptKey);
    EXPECT_FALSE(host.quitRequested);
}

TEST_F(DefaultScript, StartUpSwitchRunsItFiveSecondsLater) {
    view.script.scheduleDefaultScript(writeScript("d.txt", "message:started\n"));
    // The two steps of 4900 and 200 ms enclose the moment of 5000: nothing has run before it, and
    // all is done by 5100.
    host.runFor(4900);
    EXPECT_TRUE(scriptMessages().empty());
    host.runFor(200);
    EXPECT_EQ(scriptMessages(), std::vector<std::string>{"started"});
    EXPECT_TRUE(host.quitRequested);
}

TEST_F(DefaultScript, RunScriptAsksForTheFileAndSaysItEnded) {
    // The answer is queued before the command runs, because the dialog is asked for inside it.
    host.answerOpenFile(std::vector<std::string>{writeScript("r.txt", "message:r\n")});
    view.runCommand(scripting::runScriptKey);
    EXPECT_EQ(host.fileDialogs.back().title, "Script file to run");
    // A script chosen through the dialog announces its end, while a plain runScript call, as in
    // the tests above, finishes without this message.
    EXPECT_EQ(host.messages, std::vector<std::string>{"Script ended."});
    EXPECT_TRUE(host.logged("Script " + dir.file("r.txt")));
}

}  // namespace
}  // namespace nj::test
