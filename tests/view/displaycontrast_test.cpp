// The "&Contrast adjust" command: OK, Auto and Cancel.
#include "app/view/contrastdialog.h"

#include <gtest/gtest.h>

#include "tests/support/testhost.h"

namespace nj::app {
namespace {

// Runs the contrast command with a scripted dialog and checks what it does to the display state.
// The dialog opens with the current levels; on return the command either takes over the typed
// ones, marks the levels stale for Auto, or leaves everything alone. The host records redraws and
// log lines, which shows that an accepted dialog causes one of each and a cancelled one none.
class ContrastAdjust : public ::testing::Test {
  protected:
    ContrastAdjust() {
        display.blackLevel = 120;
        display.whiteLevel = 4000;
        display.levelsValid = true;
    }
    void run() { contrastAdjustCommand(display, settings, host); }

    DisplayState display;
    common::CaptureSettings settings;
    test::TestHost host;
};

TEST_F(ContrastAdjust, OkTakesTheTypedLevelsAndKeepsThemValid) {
    host.answerDialog<ContrastDialog>([](ContrastDialog& dialog) {
        EXPECT_EQ(dialog.caption(), "Contrast setting");
        EXPECT_EQ(dialog.black, 120);
        EXPECT_EQ(dialog.white, 4000);
        dialog.black = 500;
        // White is set below black on purpose: the pair is taken as typed, neither swapped nor
        // refused.
        dialog.white = 300;
        return true;
    });
    run();
    EXPECT_EQ(display.blackLevel, 500);
    EXPECT_EQ(display.whiteLevel, 300);
    EXPECT_TRUE(display.levelsValid);
    EXPECT_FALSE(display.autoContrastRequest);
    EXPECT_EQ(host.redraws, std::vector<int>{0});
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Contrast adjusted"});
}

TEST_F(ContrastAdjust, AutoMakesTheLevelsStaleAndRequestsTheSearchOnlyWithAMode) {
    using Mode = common::AutoContrastMode;
    for (Mode mode : {Mode::none, Mode::last, Mode::all}) {
        SCOPED_TRACE(static_cast<int>(mode));
        settings.autoContrastMode = mode;
        // The previous round left the levels stale and perhaps a request pending, so both are
        // reset to make each mode prove its own effect.
        display.levelsValid = true;
        display.autoContrastRequest = false;
        host.logLines.clear();
        host.answerDialog<ContrastDialog>([](ContrastDialog& dialog) {
            dialog.black = 1;  // ignored with Auto
            dialog.autoChosen = true;
            return true;
        });
        run();
        EXPECT_FALSE(display.levelsValid);
        // With the mode none the levels still become stale, but no search is requested.
        EXPECT_EQ(display.autoContrastRequest, mode != Mode::none);
        EXPECT_EQ(display.blackLevel, 120);
        EXPECT_EQ(host.logLines, std::vector<std::string>{"Contrast adjusted"});
    }
    // Redraws are not cleared between rounds, so three rounds add up to three.
    EXPECT_EQ(host.redraws.size(), 3u);
}

TEST_F(ContrastAdjust, CancelChangesNothing) {
    settings.autoContrastMode = common::AutoContrastMode::all;
    host.answerDialog<ContrastDialog>([](ContrastDialog& dialog) {
        // The dialog is edited before it is refused, so a command that copied its values without
        // looking at the answer would fail here.
        dialog.black = 1;
        dialog.autoChosen = true;
        return false;
    });
    run();
    EXPECT_EQ(display.blackLevel, 120);
    EXPECT_TRUE(display.levelsValid);
    EXPECT_FALSE(display.autoContrastRequest);
    EXPECT_TRUE(host.redraws.empty());
    EXPECT_TRUE(host.logLines.empty());
}

TEST(ContrastAdjustEnabled, NeedsAnImageAndValidLevels) {
    imagefiles::WorkingImage image;
    DisplayState display;
    for (bool valid : {false, true}) {
        for (bool levels : {false, true}) {
            image.meta.imageValid = valid;
            display.levelsValid = levels;
            // All four combinations are tried; the command is enabled only when both conditions
            // hold.
            EXPECT_EQ(contrastAdjustEnabled(image, display), valid && levels);
        }
    }
}

}  // namespace
}  // namespace nj::app
