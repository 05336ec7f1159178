/*
 * Checks how the alignment options dialog writes back into the settings, with a scripted host in
 * place of the user. A test queues a dialog answer, and a drag if the cursor is to be sized, then
 * calls ShowAlignmentOptions and reads the settings, log lines and messages. Answers must be
 * queued before the call, because it consumes them while running.
 */
#include "stacking/alignmentoptions.h"

#include <gtest/gtest.h>

#include "stacking/stackingdialogs.h"
#include "tests/support/testhost.h"

namespace nj::stacking {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts from default settings and an
// empty log.
class AlignmentOptions : public ::testing::Test {
  protected:
    nj::test::TestHost host;
    AlignmentSettings settings;
    PointerState pointer;
};

TEST_F(AlignmentOptions, StoresTheValuesAndLogsThem) {
    host.answerDialog<AlignmentOptionsDialog>([](AlignmentOptionsDialog& d) {
        // The dialog opens with the current settings, here the defaults.
        EXPECT_EQ(d.searchX, 5);
        EXPECT_EQ(d.corrHalfHeight, 50);
        d.searchX = 12;
        d.searchY = 3;
        d.corrHalfWidth = 80;
        d.corrHalfHeight = 20;
        d.refineManual = true;
        d.cursorType = cursorLunar;
        return true;
    });
    ShowAlignmentOptions(settings, pointer, host);
    EXPECT_EQ(settings.searchX, 12);
    EXPECT_EQ(settings.cursorType, cursorLunar);
    // The log shows the entered numbers, an x for the ticked refinement box and the cursor type as
    // a number.
    EXPECT_EQ(
        host.logLines,
        (std::vector<std::string>{"Combine options: Xs[12] Ys[3] Xa[80] Ya[20] Ref[x]Cur[1]"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(AlignmentOptions, CancelChangesAndLogsNothing) {
    host.answerDialog<AlignmentOptionsDialog>([](AlignmentOptionsDialog& d) {
        d.searchX = 20;
        return false;
    });
    ShowAlignmentOptions(settings, pointer, host);
    EXPECT_EQ(settings.searchX, 5);
    EXPECT_TRUE(host.logLines.empty());
}

struct DragCase {
    int x0, y0, x1, y1;
    int radius;
};

TEST_F(AlignmentOptions, DraggingSizesThePlanetaryCursor) {
    // The radius is the distance between the drag's ends: 30 and 40 give 50, while 3 and 4 give 5,
    // which is raised to 10.
    const DragCase cases[] = {
        {100, 100, 130, 140, 50},  // 3-4-5
        {100, 100, 103, 104, 10},  // never below 10
        {0, 0, 17, 17, 24},        // 24.04 truncated
    };
    for (const DragCase& c : cases) {
        host.answerDialog<AlignmentOptionsDialog>([](AlignmentOptionsDialog& d) {
            d.cursorType = cursorPlanetary;
            d.adjustCursor = true;
            return true;
        });
        // Queued after the dialog answer but before the call, which waits for the drag once the
        // dialog closes.
        host.queueDrag(c.x0, c.y0, c.x1, c.y1);
        ShowAlignmentOptions(settings, pointer, host);
        EXPECT_EQ(settings.cursorRadius, c.radius);
        EXPECT_EQ(host.clickWaits.back().mode, host::modeSizePlanetaryCursor);
        // The pointer must be back in idle mode after sizing.
        EXPECT_EQ(pointer.interactionMode, host::modeIdle);
    }
}

TEST_F(AlignmentOptions, WarnsWhenTheCursorOutgrowsTheAreaInEitherDirection) {
    settings.cursorRadius = 30;
    host.answerDialog<AlignmentOptionsDialog>([](AlignmentOptionsDialog& d) {
        d.cursorType = cursorPlanetary;
        // The radius 30 fits the half width 40 but not the half height 25, so one direction is
        // enough for the warning.
        d.refineManual = true;
        d.corrHalfWidth = 40;   // wide enough
        d.corrHalfHeight = 25;  // too low
        return true;
    });
    ShowAlignmentOptions(settings, pointer, host);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"The cursor (+-30 pixels) is bigger than the correlation "
                                        "area (+- 40 x +- 25 pixels).\nCheck again."}));
    EXPECT_EQ(settings.corrHalfHeight, 25);  // kept as entered
}

}  // namespace
}  // namespace nj::stacking
