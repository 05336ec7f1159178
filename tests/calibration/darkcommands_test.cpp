/*
 * Checks the menu commands for dark frames and flats, together with the rules that enable and
 * check their menu items. The fixture makes a two-pixel image its own dark; its tests then run
 * commands on that image and a shared CalibrationState, and read the outcome from the flags, the
 * dark plane and what the TestHost recorded. Dialog and file answers are given to the host
 * beforehand, because a command asks for them while it runs.
 */
#include "calibration/darkcommands.h"

#include <gtest/gtest.h>

#include "calibration/darkdialogs.h"
#include "calibration/darkframe.h"
#include "calibration/flatcommands.h"
#include "tests/calibration/calibrationtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::calibration {
namespace {

using test::makeImage;

class DarkCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a dark.
        ASSERT_TRUE(useImageAsDark(image, state, host));
        // Drops anything logged by the setup, so the tests compare just the lines of their own
        // commands.
        host.logLines.clear();
    }
    // An odd value of each sign shows the rounding: 7 and -7 scaled by 0.5 give 3 and -3, cut
    // toward zero.
    imagefiles::WorkingImage image = makeImage(2, 1, {7, -7});
    CalibrationState state;
    nj::test::TestHost host;
};

TEST_F(DarkCommands, TheTwoSubtractionTogglesExcludeEachOther) {
    struct Step {
        void (*command)(CalibrationState&, host::StatusLogSink&);
        bool display, saving;
        const char* line;
    };
    // useImageAsDark left dark-for-display on.
    const Step steps[] = {
        {darkForSavingCommand, false, true, "Dark for saving enabled"},
        {darkForDisplayCommand, true, false, "Dark for display enabled"},
        {darkForDisplayCommand, false, false, "Dark for display disabled"},
        {darkForSavingCommand, false, true, "Dark for saving enabled"},
        {darkForSavingCommand, false, false, "Dark for saving disabled"},
    };
    // The steps share one state, so their order matters: switching one flag on clears the other,
    // and switching it off again leaves both off.
    for (const Step& step : steps) {
        step.command(state, host);
        EXPECT_EQ(state.darkForDisplay, step.display) << step.line;
        EXPECT_EQ(state.darkForSaving, step.saving) << step.line;
        EXPECT_EQ(host.logLines.back(), step.line);
        EXPECT_EQ(darkForDisplayRule(state).checked, step.display);
        EXPECT_EQ(darkForSavingRule(state).checked, step.saving);
    }
}

TEST_F(DarkCommands, WithoutADarkTheTogglesAndTheirRulesForceTheFlagsOff) {
    state.darkForSaving = true;
    discardDark(state);
    // SetUp left the display flag on and the saving flag was set above, so discardDark has to
    // clear both.
    EXPECT_FALSE(state.darkForDisplay || state.darkForSaving);
    darkForDisplayCommand(state, host);
    darkForSavingCommand(state, host);
    EXPECT_FALSE(state.darkForDisplay || state.darkForSaving);
    EXPECT_TRUE(host.logLines.empty());

    // A script may have set a flag without a dark: the menu update clears it.
    state.darkForDisplay = state.darkForSaving = true;
    // The rules are more than queries: without a dark they also reset the flags in the state, so
    // the state is checked again after the calls.
    const CommandRule display = darkForDisplayRule(state);
    const CommandRule saving = darkForSavingRule(state);
    EXPECT_FALSE(display.enabled || display.checked || saving.enabled || saving.checked);
    EXPECT_FALSE(state.darkForDisplay || state.darkForSaving);
    EXPECT_FALSE(scaleDarkRule(state).enabled);
    EXPECT_FALSE(offsetDarkRule(state).enabled);
    EXPECT_TRUE(multipleDarkRule().enabled);
}

TEST(DarkCommandRules, DefiningADarkNeedsAnImageAndNoDriftCorrection) {
    EXPECT_TRUE(currentImageAsDarkRule(true, false).enabled);
    EXPECT_FALSE(currentImageAsDarkRule(false, false).enabled);
    EXPECT_FALSE(currentImageAsDarkRule(true, true).enabled);
    EXPECT_TRUE(useDarkFromFileRule(false).enabled);
    EXPECT_FALSE(useDarkFromFileRule(true).enabled);
}

TEST_F(DarkCommands, ScaleLogsTheFactorAndRedrawsAfterOkAndCancel) {
    // Answers are used in the order given: the first call accepts 0.5, the second enters 10 but
    // cancels, so the dark must keep the first result.
    host.answerDialog<ScaleDarkDialog>([](ScaleDarkDialog& d) {
        EXPECT_EQ(d.factor, 1.0);
        d.factor = 0.5;
        return true;
    });
    host.answerDialog<ScaleDarkDialog>([](ScaleDarkDialog& d) {
        d.factor = 10;
        return false;
    });
    scaleDarkCommand(image, state, host);
    scaleDarkCommand(image, state, host);
    EXPECT_EQ(image.darkRed, (imagefiles::Plane{3, -3}));
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Dark scaled  0.500"});
    EXPECT_EQ(host.dialogCaptions,
              (std::vector<std::string>{"Scale darkframe", "Scale darkframe"}));
    // Cancel redraws as well, hence two redraws for one log line.
    EXPECT_EQ(host.redraws.size(), 2u);
}

TEST_F(DarkCommands, OffsetAddsTheAnsweredAmountWithoutALogLine) {
    host.answerDialog<DarkOffsetDialog>([](DarkOffsetDialog& d) {
        EXPECT_EQ(d.offset, 0);
        d.offset = 3;
        return true;
    });
    offsetDarkCommand(image, state, host);
    EXPECT_EQ(image.darkRed, (imagefiles::Plane{10, -4}));
    EXPECT_EQ(host.dialogCaptions, std::vector<std::string>{"Dark offset"});
    EXPECT_TRUE(host.logLines.empty());
}

TEST(UseDarkFromFile, AsksForTheRedFileInColourModeAndLogsOnlyALoadedDark) {
    nj::test::TempDir dir;
    // A different value per plane tells the three files apart: 7 in darkBlue shows that the blue
    // file was reached from the red name.
    imagefiles::WorkingImage colour = makeImage(1, 1, {5}, {6}, {7});
    test::writeFits(colour, dir.file("d.fit"));
    nj::test::TestHost host;
    CalibrationState state;
    imagefiles::WorkingImage image = makeImage(1, 1, {0}, {0}, {0});
    host.answerOpenFile(std::vector<std::string>{dir.file("d(red).fit")});
    // No such file exists, so the second command must add no log line and leave the first dark in
    // place.
    host.answerOpenFile(std::vector<std::string>{dir.file("gone(red).fit")});
    useDarkFromFileCommand(image, state, dir.dir(), host);
    useDarkFromFileCommand(image, state, dir.dir(), host);

    ASSERT_EQ(host.fileDialogs.size(), 2u);
    EXPECT_EQ(host.fileDialogs[0].title, "Choose the (red) dark image - (grn) etc must exist");
    EXPECT_EQ(host.fileDialogs[0].filter, "Fits Files red separation (*(red).fit)|*(red).fit||");
    EXPECT_EQ(host.fileDialogs[0].startDirectory, dir.dir());
    EXPECT_TRUE(host.fileDialogs[0].fileMustExist);
    EXPECT_EQ(image.darkBlue, imagefiles::Plane{7});
    EXPECT_EQ(host.logLines,
              std::vector<std::string>{dir.file("d(red).fit") + " defined as dark image"});
}

TEST(FlatToggle, FollowsTheFlatAndLogsTheResultingState) {
    CalibrationState state;
    nj::test::TestHost host;
    // With no flat present the toggle stays off but still logs the resulting state, which gives
    // the first "Flats disabled".
    applyFlatOnCaptureCommand(state, host);
    EXPECT_FALSE(state.flatEnabled);
    EXPECT_FALSE(applyFlatOnCaptureRule(state).enabled);
    state.flatPresent = true;
    applyFlatOnCaptureCommand(state, host);
    EXPECT_TRUE(applyFlatOnCaptureRule(state).checked);
    applyFlatOnCaptureCommand(state, host);
    EXPECT_FALSE(state.flatEnabled);
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"Flats disabled", "Flats enabled", "Flats disabled"}));
}

}  // namespace
}  // namespace nj::calibration
