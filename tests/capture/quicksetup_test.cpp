/*
 * Exercises the quick setup dialog in both directions: how its controls are preset from the
 * capture and long exposure settings, and what a confirmed or cancelled dialog stores, calls and
 * logs. The fixture hands its own settings to a context whose callbacks append a word to a list,
 * so a test can compare which commands ran and in what order. Dialogs are answered by functions
 * queued on the test host, and these must be queued before the code that opens the dialog runs.
 * Tests that loop over cases share one fixture, so they reset whatever an earlier case could leave
 * behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/quicksetup.h"
#include "capture/quicksetupkeypad.h"
#include "ports/cameraportdialog.h"
#include "tests/support/fakeframesource.h"
#include "tests/support/testhost.h"

namespace nj::capture {
namespace {

using namespace nj::common;

// Differs from the plain fake in the kind it reports, and that alone must make long exposure
// possible and ticked without any camera port being set.
class ArtemisFake : public test::FakeFrameSource {
  public:
    using FakeFrameSource::FakeFrameSource;
    common::SourceKind kind() const override { return common::SourceKind::artemis; }
};

// The member order matters: host comes before the cameras, and the settings before the context,
// because members are initialised in declaration order and the later ones are built from the
// earlier ones.
class QuickSetupTest : public testing::Test {
  public:
    QuickSetupTest() {
        // The callbacks record their word and leave longExposure alone, so a test that needs the
        // control to be on already must set parallelControl or serialControl itself.
        context.enableLongExposure = [this] { calls.push_back("enable"); };
        context.disableLongExposure = [this] { calls.push_back("disable"); };
        context.startCapture = [this] { calls.push_back("start"); };
    }

    // Answers "Quick settings" after letting edit change it.
    bool runQuick(std::function<void(QuickSettingsDialog&)> edit, bool confirm = true) {
        // Queued before runQuickSetup opens the dialog. An empty edit leaves the preset values as
        // they are, and confirm stands for the button that closes the dialog.
        host.answerDialog<QuickSettingsDialog>([edit, confirm](QuickSettingsDialog& d) {
            if (edit) edit(d);
            return confirm;
        });
        return runQuickSetup(context);
    }
    // Answers the next "Data entry" by pressing these digits.
    void answerKeypad(std::vector<int> digits, bool confirm = true) {
        host.answerDialog<KeypadDialog>([digits, confirm](KeypadDialog& k) {
            // The keypad must open empty whatever the field held, so the digits replace the old
            // number instead of extending it: 3 images followed by the keys 0 and 5 gives 5, not
            // 305.
            EXPECT_EQ(k.text, "");
            for (int digit : digits) k.press(digit);
            return confirm;
        });
    }

    test::TestHost host;
    CaptureSettings settings;
    LongExposureSettings longExposure;
    test::FakeFrameSource camera{host, host, 8, 8};
    ArtemisFake artemis{host, host, 8, 8};
    std::vector<std::string> calls;
    QuickSetupContext context{.host = host, .settings = settings, .longExposure = longExposure};
};

// Start is offered when a source is connected, and AVI saving disappears with two frames per
// image. Long exposure is possible with a port or an artemis camera, and ticked when parallel or
// serial control is on or the camera is an artemis.
TEST_F(QuickSetupTest, PresetAndShownControlsFollowTheState) {
    const struct {
        const char* name;
        std::function<void(QuickSetupTest&)> state;
        bool startShown, aviShown, possible, longExposureTicked;
    } cases[] = {
        {"nothing connected", [](QuickSetupTest&) {}, false, true, false, false},
        {"camera connected",
         [](QuickSetupTest& t) {
             t.camera.connect(0);
             t.context.source = &t.camera;
         },
         true, true, false, false},
        {"source present but not connected",
         [](QuickSetupTest& t) { t.context.source = &t.camera; }, false, true, false, false},
        {"camera port set, control off", [](QuickSetupTest& t) { t.longExposure.cameraPort = 888; },
         false, true, true, false},
        {"parallel control on",
         [](QuickSetupTest& t) {
             t.longExposure.cameraPort = 888;
             t.longExposure.parallelControl = true;
         },
         false, true, true, true},
        {"serial control on",
         [](QuickSetupTest& t) {
             t.longExposure.cameraPort = 5;
             t.longExposure.serialControl = true;
         },
         false, true, true, true},
        {"artemis camera",
         [](QuickSetupTest& t) {
             t.artemis.connect(0);
             t.context.source = &t.artemis;
         },
         true, true, true, true},
        {"two frames per image", [](QuickSetupTest& t) { t.settings.framesPerImage = 2; }, false,
         false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each state function sets just the fields its case needs, so everything goes back to
        // defaults first. Without this, the port 888 of an earlier case would still make long
        // exposure possible in "two frames per image".
        settings = CaptureSettings{};
        longExposure = LongExposureSettings{};
        camera.disconnect();
        artemis.disconnect();
        context.source = nullptr;
        c.state(*this);
        const QuickSettingsDialog d = quickSettingsFromState(context);
        EXPECT_EQ(d.startShown, c.startShown);
        EXPECT_EQ(d.saveAviShown, c.aviShown);
        EXPECT_EQ(d.longExposurePossible, c.possible);
        EXPECT_EQ(d.longExposure, c.longExposureTicked);
        // The exposure box needs both flags: with a port set but control off, long exposure is
        // possible and the box still stays hidden.
        EXPECT_EQ(d.exposureShown(), c.possible && c.longExposureTicked);
    }
}

TEST_F(QuickSetupTest, ExposureBoxShowsTheExposureField) {
    longExposure.cameraPort = 888;
    // 2500 ms is preset as 2.5 s even while the box is hidden, so the right value is there as soon
    // as long exposure is ticked.
    longExposure.exposureMs = 2500;
    QuickSettingsDialog d = quickSettingsFromState(context);
    EXPECT_DOUBLE_EQ(d.exposureSeconds, 2.5);
    EXPECT_FALSE(d.exposureShown());
    d.longExposure = true;
    EXPECT_TRUE(d.exposureShown());
}

TEST_F(QuickSetupTest, KeypadEntries) {
    const struct {
        const char* name;
        std::vector<int> digits;
        bool confirm;
        // The count starts at 3, so an expected 3 means that the entry was dropped and the old
        // value kept. Keys outside 0 to 9 are ignored: 10, -1, 4 enters just 4. Twelve nines
        // exceed the largest int, 2147483647, and so do not replace the count either.
        int images;
    } cases[] = {
        {"0 then 5", {0, 5}, true, 5},
        {"1 2 0 0", {1, 2, 0, 0}, true, 1200},
        {"cancelled", {7}, false, 3},
        {"nothing pressed", {}, true, 3},
        {"no such key", {10, -1, 4}, true, 4},
        {"too many digits for a number", std::vector<int>(12, 9), true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickSettingsDialog d;
        d.totalImages = 3;
        answerKeypad(c.digits, c.confirm);
        d.openImagesKeypad(host);
        EXPECT_EQ(d.totalImages, c.images);
    }
    EXPECT_EQ(host.dialogCaptions.back(), "Data entry");

    QuickSettingsDialog d;
    d.exposureSeconds = 1.5;
    // The keypad enters whole seconds, so 0, 4, 5 replaces 1.5 with 45, and confirming an empty
    // entry afterwards keeps the 45.
    answerKeypad({0, 4, 5});
    d.openExposureKeypad(host);
    EXPECT_DOUBLE_EQ(d.exposureSeconds, 45);
    answerKeypad({});
    d.openExposureKeypad(host);
    EXPECT_DOUBLE_EQ(d.exposureSeconds, 45);
}

// The exposure typed in seconds (three decimals in the window) becomes the
// same number of whole milliseconds; finer parts are cut off.
TEST_F(QuickSetupTest, TheExposureTypedIsTheExposureTaken) {
    // As a double, 1.005 lies just below its decimal value and times 1000 gives 1004.999..., so a
    // bare cut would lose a millisecond. Plain rounding is wrong too: 2.0009 s is 2000.9 ms and
    // must become 2000, not 2001.
    const std::pair<double, int> cases[] = {{0.1, 100},     {1.005, 1005}, {4.35, 4350},
                                            {2.0009, 2000}, {0.0004, 0},   {5, 5000}};
    for (const auto& [seconds, ms] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_TRUE(
            runQuick([typed = seconds](QuickSettingsDialog& d) { d.exposureSeconds = typed; }));
        EXPECT_EQ(longExposure.exposureMs, ms);
    }
}

TEST_F(QuickSetupTest, ConfirmStoresTheValuesAndLogs) {
    longExposure.cameraPort = 888;
    longExposure.exposureMs = 1000;
    EXPECT_TRUE(runQuick([](QuickSettingsDialog& d) {
        d.exposureSeconds = 2.0009;
        d.totalImages = 5;
        d.saveFits = false;
        d.saveAvi = true;
    }));
    EXPECT_EQ(longExposure.exposureMs, 2000);  // truncated
    EXPECT_EQ(settings.totalImages, 5);
    EXPECT_FALSE(settings.saveFits);
    EXPECT_TRUE(settings.saveAvi);
    // A port is set, but the long exposure box was not changed and start was not pressed, so no
    // command may run.
    EXPECT_TRUE(calls.empty());
    // The log shows the exposure as typed, 2.000900 s, although 2000 ms were stored. Max, Stp and
    // Sgl are the untouched log sequence defaults.
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"Quick setup: Exp[2.000900] Img[5] Str[ ] Ext[ ] Sav[ ] "
                                        "AVI[x] Log[ ] Max[16000] Stp[4] Sgl[1]"}));
}

TEST_F(QuickSetupTest, CancelChangesNothing) {
    const LongExposureSettings before = longExposure;
    EXPECT_FALSE(runQuick(
        [](QuickSettingsDialog& d) {
            d.totalImages = 9;
            d.longExposure = true;
            // Even a pressed start must be forgotten when the dialog is cancelled, so neither a
            // callback nor a log line may follow.
            d.pressStart();
        },
        false));
    EXPECT_EQ(settings.totalImages, 1);
    EXPECT_EQ(longExposure.exposureMs, before.exposureMs);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(host.logLines.empty());
}

// A command runs when the box differs from the control's state at opening. The Ext mark shows the
// box itself, not the change, so "left on" logs an x without any call.
TEST_F(QuickSetupTest, LongExposureBoxChangeRunsTheCommands) {
    const struct {
        const char* name;
        bool controlOn;
        bool ticked;
        std::vector<std::string> calls;
        char ext;
    } cases[] = {
        {"ticked", false, true, {"enable"}, 'x'},
        {"unticked", true, false, {"disable"}, ' '},
        {"left on", true, true, {}, 'x'},
        {"left off", false, false, {}, ' '},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls and log lines pile up in the fixture, so both are emptied before each case. The
        // size check below relies on exactly one new line.
        calls.clear();
        host.logLines.clear();
        longExposure.cameraPort = 888;
        longExposure.parallelControl = c.controlOn;
        const bool ticked = c.ticked;
        EXPECT_TRUE(runQuick([ticked](QuickSettingsDialog& d) { d.longExposure = ticked; }));
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(host.logLines.size(), 1u);
        EXPECT_NE(host.logLines[0].find(std::string("Ext[") + c.ext + "]"), std::string::npos);
    }
}

TEST_F(QuickSetupTest, StartComesAfterTheLongExposureSwitchAndBeforeTheLogLine) {
    camera.connect(0);
    context.source = &camera;
    longExposure.cameraPort = 888;
    // Replaces the fixture's callback with one that looks at the log while start is running. An
    // empty log at that moment proves the line is written afterwards, which the final state alone
    // could not show.
    context.startCapture = [this] {
        calls.push_back("start");
        EXPECT_TRUE(host.logLines.empty());
    };
    EXPECT_TRUE(runQuick([](QuickSettingsDialog& d) {
        EXPECT_TRUE(d.startShown);
        d.longExposure = true;
        d.pressStart();
    }));
    EXPECT_EQ(calls, (std::vector<std::string>{"enable", "start"}));
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_NE(host.logLines[0].find("Str[x] Ext[x]"), std::string::npos) << host.logLines[0];
}

TEST_F(QuickSetupTest, LogSequenceTakesItsMaximumAsTheExposure) {
    longExposure.cameraPort = 888;
    longExposure.logMaxMs = 8000;
    longExposure.logSteps = 3;
    host.answerDialog<QuickSettingsDialog>([this](QuickSettingsDialog& d) {
        EXPECT_FALSE(d.exposureShown());
        // Opens the log setup from inside the quick settings answer, so the answer for that second
        // dialog has to be queued below before runQuickSetup is called.
        d.setLogExposures(true, host);
        EXPECT_TRUE(d.exposureShown());
        // The confirmed maximum of 32000 ms becomes the exposure of 32 s. Turning the sequence on
        // also ticks long exposure, which is why the box now shows and "enable" is expected later.
        EXPECT_DOUBLE_EQ(d.exposureSeconds, 32);
        return true;
    });
    host.answerDialog<ports::LogExposureDialog>([](ports::LogExposureDialog& log) {
        EXPECT_EQ(log.maximumMs, 8000);
        EXPECT_EQ(log.steps, 3);
        EXPECT_EQ(log.proportional, 1);
        log.maximumMs = 32000;
        log.steps = 5;
        log.proportional = 0;
        return true;
    });
    EXPECT_TRUE(runQuickSetup(context));
    EXPECT_TRUE(longExposure.logExposures);
    EXPECT_EQ(longExposure.logMaxMs, 32000);
    EXPECT_EQ(longExposure.logSteps, 5);
    EXPECT_EQ(longExposure.logProportional, 0);
    EXPECT_EQ(longExposure.exposureMs, 32000);
    EXPECT_EQ(calls, (std::vector<std::string>{"enable"}));
    EXPECT_EQ(host.logLines.back(),
              "Quick setup: Exp[32.000000] Img[1] Str[ ] Ext[x] Sav[x] AVI[ ] Log[x] Max[32000] "
              "Stp[5] Sgl[0]");
}

// Cancelling the log setup discards its numbers but leaves the log box ticked. The maximum stays
// at its default of 16000, and neither the exposure nor the long exposure box changes.
TEST_F(QuickSetupTest, CancelledLogSetupKeepsTheValues) {
    QuickSettingsDialog d;
    d.exposureSeconds = 3;
    host.answerDialog<ports::LogExposureDialog>([](ports::LogExposureDialog& log) {
        log.maximumMs = 1;
        return false;
    });
    d.setLogExposures(true, host);
    EXPECT_TRUE(d.logExposures);
    EXPECT_EQ(d.logMaxMs, 16000);
    EXPECT_DOUBLE_EQ(d.exposureSeconds, 3);
    EXPECT_FALSE(d.longExposure);

    d.setLogExposures(false, host);  // unticking asks nothing
    EXPECT_FALSE(d.logExposures);
    EXPECT_EQ(host.dialogCaptions, (std::vector<std::string>{"Log exposure setup"}));
}

TEST_F(QuickSetupTest, OutOfRangeValuesAreBroughtIntoRange) {
    EXPECT_TRUE(runQuick([](QuickSettingsDialog& d) {
        d.totalImages = 0;
        // 1e12 s would be 1e15 ms, far beyond an int. The limit is 2147483 whole seconds, the most
        // that fit, hence 2147483000 ms. Likewise 0 images is raised to 1 and 40 steps are lowered
        // to 10.
        d.exposureSeconds = 1e12;
        d.logSteps = 40;
    }));
    EXPECT_EQ(settings.totalImages, 1);
    EXPECT_EQ(longExposure.exposureMs, 2147483000);
    EXPECT_EQ(longExposure.logSteps, 10);
}

}  // namespace
}  // namespace nj::capture
