/*
 * Checks how MeasureDrift turns two clicks on a star, one in each of two timed FITS images, into
 * drift rates, and how the setup, enable and disable commands and their menu rules act on them. A
 * test writes its images, queues file choices, clicks and dialog answers on the test host, and
 * then runs the command, so whatever the command will ask for has to be queued before the call.
 * Results are read back from the fixture's settings and from the messages, log lines and dialogs
 * that the host recorded.
 */
#include "stacking/drift.h"

#include <gtest/gtest.h>

#include "stacking/stackingdialogs.h"
#include "tests/stacking/stackingtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::stacking {
namespace {

class Drift : public ::testing::Test {
  protected:
    CombineContext context() {
        // The context works on the fixture's own members, so a test sets up image and alignment
        // there and reads pointer there afterwards.
        CombineContext c{host, image, alignment, pointer};
        c.imageDirectory = dir.dir();
        c.showImage = [] {};
        return c;
    }
    // An image taken at a time (seconds, millis) with the given frames and exposure.
    std::string writeAt(const std::string& name, std::time_t seconds, int millis,
                        int framesPerImage, double exposureSeconds) {
        // Every image holds the same sky plane, so the star itself never moves between files. The
        // movement a test measures comes from the queued clicks and the time difference alone.
        imagefiles::WorkingImage shot =
            test::monoImage(test::skyPlane(), test::fieldWidth, test::fieldHeight, exposureSeconds);
        shot.meta.imageTime = seconds;
        shot.meta.imageMillis = static_cast<std::uint16_t>(millis);
        test::writeFits(shot, dir.file(name), framesPerImage);
        return dir.file(name);
    }

    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image;
    // These flags come before dark because members are initialised in declaration order and dark
    // is built from them. The tests set and read the flags directly, which works only as long as
    // dark refers to them instead of holding copies.
    bool darkPresent = false, darkForDisplay = false, darkForSaving = false;
    CaptureDarkOptions dark{.darkPresent = darkPresent,
                            .darkForDisplay = darkForDisplay,
                            .darkForSaving = darkForSaving};
    AlignmentSettings alignment;
    PointerState pointer;
    capture::DriftSettings drift;
    common::CaptureSettings captureSettings;
};

TEST_F(Drift, AStarTwentyRightAndFiveUpInFiveMinutes) {
    const std::time_t t0 = 1797370200;
    host.answerOpenFile(std::vector<std::string>{writeAt("a.fit", t0, 0, 15, 30.0),
                                                 writeAt("b.fit", t0 + 300, 0, 15, 30.0)});
    host.queueClick(50, 40);
    host.queueClick(70, 35);
    auto c = context();
    ASSERT_TRUE(MeasureDrift(c, drift));
    // The rates are pixels per minute with the sign of the movement reversed: the star went 70 -
    // 50 = 20 right in 5 minutes, giving -4, and 35 - 40 = -5 down, giving +1.
    EXPECT_DOUBLE_EQ(drift.rateX, -4.0);
    EXPECT_DOUBLE_EQ(drift.rateY, 1.0);
    // 15 frames in an exposure of 30 s, half a minute, make 30 per minute; the 5 minutes between
    // the images play no part.
    EXPECT_DOUBLE_EQ(drift.framesPerMinute, 30.0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.fileDialogs[0].title, "Select images to analyse");
    ASSERT_EQ(host.clickWaits.size(), 2u);
    // The combining state is on while a click is awaited, and has to be off again, with the
    // pointer idle, once the measurement ends.
    EXPECT_TRUE(host.clickWaits[0].combining);
    EXPECT_FALSE(host.combiningInProgress);
    EXPECT_EQ(pointer.interactionMode, host::modeIdle);
}

TEST_F(Drift, MillisecondsCountAndASingleFrameIsWarnedAbout) {
    const std::time_t t0 = 1797370200;
    // 59.5 s apart: 0.991666 minutes.
    host.answerOpenFile(std::vector<std::string>{writeAt("a.fit", t0, 500, 1, 30.0),
                                                 writeAt("b.fit", t0 + 60, 0, 1, 30.0)});
    host.queueClick(50, 40);
    host.queueClick(50, 40 + 119);  // below the image: still counts
    auto c = context();
    ASSERT_TRUE(MeasureDrift(c, drift));
    // The rate is about -120. Ignoring the milliseconds would make the interval a full minute and
    // the rate -119, so this line fails if they are dropped.
    EXPECT_DOUBLE_EQ(drift.rateY, -119 / (59.5 / 60));
    EXPECT_DOUBLE_EQ(drift.framesPerMinute, 2.0);
    EXPECT_EQ(host.messages, (std::vector<std::string>{singleFrameText}));
}

TEST_F(Drift, RefinementPutsBothClicksOnTheStar) {
    const std::time_t t0 = 1797370200;
    host.answerOpenFile(std::vector<std::string>{writeAt("a.fit", t0, 0, 4, 0.0),
                                                 writeAt("b.fit", t0 + 120, 0, 4, 0.0)});
    const auto [sx, sy] = test::brightest(test::skyPlane(), test::fieldWidth);
    alignment.refineManual = true;
    alignment.cursorType = cursorPlanetary;  // the star refinement is used all the same
    // The clicks miss the star by two pixels in different directions. Taken as they are, they
    // would differ by (-2, -2) over 2 minutes and give rates of 1 and 1; zero rates show that both
    // were moved to the same star.
    host.queueClick(sx + 2, sy);
    host.queueClick(sx, sy - 2);
    auto c = context();
    ASSERT_TRUE(MeasureDrift(c, drift));
    EXPECT_DOUBLE_EQ(drift.rateX, 0.0);
    EXPECT_DOUBLE_EQ(drift.rateY, 0.0);
    // The value is not taken from the interval, as 4 frames over 2 minutes would give 2.
    EXPECT_DOUBLE_EQ(drift.framesPerMinute, 1.0);  // no exposure time in the file
}

TEST_F(Drift, NeedsExactlyTwoImages) {
    host.answerOpenFile(std::vector<std::string>{writeAt("a.fit", 0, 0, 4, 1.0)});
    // A recognisable old rate, to show that a refused measurement leaves the settings untouched.
    drift.rateX = 3;
    auto c = context();
    EXPECT_FALSE(MeasureDrift(c, drift));
    EXPECT_EQ(host.messages, (std::vector<std::string>{analysisNeedsTwoText}));
    EXPECT_DOUBLE_EQ(drift.rateX, 3);
}

TEST_F(Drift, TwoImagesOfOneTimeLeaveTheRatesAlone) {
    host.answerOpenFile(std::vector<std::string>{writeAt("a.fit", 1797370200, 0, 4, 1.0),
                                                 writeAt("b.fit", 1797370200, 0, 4, 1.0)});
    // The clicks lie 10 pixels apart, but the time between the images is zero, so no rate can be
    // formed from them.
    host.queueClick(50, 40);
    host.queueClick(60, 40);
    drift.rateX = 3;
    auto c = context();
    EXPECT_FALSE(MeasureDrift(c, drift));
    EXPECT_DOUBLE_EQ(drift.rateX, 3);
    EXPECT_EQ(host.messages, (std::vector<std::string>{sameTimeText}));
}

TEST_F(Drift, SetupStoresTheRatesAndEnables) {
    host.answerDialog<DriftDialog>([](DriftDialog& d) {
        EXPECT_TRUE(d.showDetermine);
        d.rateX = 1.5;
        d.rateY = -2;
        d.frameRate = 30;
        return true;
    });
    auto c = context();
    setupDriftCommand(c, drift, captureSettings, dark);
    EXPECT_TRUE(drift.configured);
    EXPECT_TRUE(drift.enabled);
    EXPECT_DOUBLE_EQ(drift.rateY, -2);
    // Enabling is logged before the values, and the numbers carry six decimals, so both the order
    // and the format are fixed here.
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"Drift enabled",
                                        "Drift setup: dX[1.500000] dY[-2.000000] Fr[30.000000]"}));
}

TEST_F(Drift, SetupCancelledChangesNothing) {
    host.answerDialog<DriftDialog>([](DriftDialog& d) {
        // The edit is made before the dialog is cancelled, so the test fails if setup lets the
        // dialog write straight into the drift settings.
        d.rateX = 9;
        return false;
    });
    auto c = context();
    setupDriftCommand(c, drift, captureSettings, dark);
    EXPECT_FALSE(drift.configured);
    EXPECT_DOUBLE_EQ(drift.rateX, 0);
    EXPECT_TRUE(host.logLines.empty());
}

TEST_F(Drift, SetupTestRunsInMonochromeAndShowsTheResultAgain) {
    image.colourImages = true;
    const std::time_t t0 = 1797370200;
    // Two dialog answers are queued for one command: the first asks for the measurement, the
    // second receives the dialog that comes back with the measured rates.
    host.answerDialog<DriftDialog>([](DriftDialog& d) {
        d.rateX = 99;  // not stored: the test runs instead
        d.determineRates = true;
        return true;
    });
    host.answerOpenFile(std::vector<std::string>{writeAt("a.fit", t0, 0, 15, 30.0),
                                                 writeAt("b.fit", t0 + 300, 0, 15, 30.0)});
    host.queueClick(50, 40);
    host.queueClick(70, 35);
    host.answerDialog<DriftDialog>([](DriftDialog& d) {
        EXPECT_FALSE(d.showDetermine);
        EXPECT_DOUBLE_EQ(d.rateX, -4.0);
        return false;  // Cancel keeps what the test found
    });
    auto c = context();
    setupDriftCommand(c, drift, captureSettings, dark);
    EXPECT_EQ(host.fileDialogs[0].title, "Select images to analyse");
    EXPECT_EQ(host.fileDialogs[0].filter, "Fits Files (*.fit)|*.fit||");
    // The colour setting must be back in place after the monochrome measurement.
    EXPECT_TRUE(image.colourImages);
    EXPECT_DOUBLE_EQ(drift.rateX, -4.0);
    EXPECT_TRUE(drift.enabled);
}

TEST_F(Drift, EnableTurnsOffAlignedAutoAddAndCaptureDarks) {
    drift.configured = true;
    captureSettings.autoAddAligned = true;
    // Two of the three dark flags are raised; enabling drift has to clear them, along with the
    // automatic adding, and give one message for each conflict.
    darkPresent = darkForDisplay = true;
    enableDriftCommand(drift, captureSettings, dark, host);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{driftNotWithAutoAddText, driftNotWithDarkText}));
    EXPECT_FALSE(captureSettings.autoAddAligned);
    EXPECT_FALSE(darkPresent || darkForDisplay || darkForSaving);
    EXPECT_TRUE(drift.enabled);
    EXPECT_TRUE(host.logged(driftEnabledLine));
}

TEST_F(Drift, MenuRulesFollowTheSetup) {
    // Before setup neither menu item is available. Once configured, the check mark shows the
    // current state: on the disable item while drift is off, on the enable item while it is on.
    EXPECT_FALSE(enableDriftRule(drift).enabled);
    EXPECT_FALSE(disableDriftRule(drift).enabled);
    enableDriftCommand(drift, captureSettings, dark, host);
    EXPECT_FALSE(drift.enabled);  // never set up: nothing to enable
    drift.configured = true;
    EXPECT_TRUE(disableDriftRule(drift).checked);
    enableDriftCommand(drift, captureSettings, dark, host);
    EXPECT_TRUE(enableDriftRule(drift).checked);
    EXPECT_FALSE(disableDriftRule(drift).checked);
    disableDriftCommand(drift, host);
    EXPECT_FALSE(drift.enabled);
    EXPECT_TRUE(host.logged(driftDisabledLine));
}

}  // namespace
}  // namespace nj::stacking
