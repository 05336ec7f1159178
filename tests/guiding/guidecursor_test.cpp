// The guide cursor's drawing and its mouse handling.
#include "guiding/guidecursor.h"

#include <gtest/gtest.h>

#include <numbers>

#include "tests/support/testhost.h"

namespace nj::guiding {
namespace {

// Checks the cursor's geometry and its reaction to the mouse. The shape follows from a centre, an
// angle and the inner radius. Mouse moves change the angle or the radius by the distance from the
// last x, depending on the mode, and placing the cursor waits for one pointer answer, which either
// moves it or leaves it alone.
TEST(GuideCursor, AtAngleZeroRingsAndArmsRunFromTheInnerToTheOuterRing) {
    const CursorShape shape = guideCursorShape(200, 150, 0.0, 10);
    EXPECT_EQ(shape.ringRadii, (std::array<int, 4>{10, 20, 30, 40}));
    EXPECT_EQ(shape.arms, (std::array<CursorSegment, 4>{{{210, 150, 240, 150},
                                                         {190, 150, 160, 150},
                                                         {200, 140, 200, 110},
                                                         {200, 160, 200, 190}}}));
}

TEST(GuideCursor, ArmEndsAreTruncatedTowardZero) {
    // cos 30 deg * 40 = 34.64 -> 34; sin 30 deg * 40 comes out a hair
    // under 20 -> 19; a/4 = 8, b/4 = 4.
    const CursorShape shape = guideCursorShape(0, 0, std::numbers::pi / 6, 10);
    EXPECT_EQ(shape.arms[0], (CursorSegment{8, 4, 34, 19}));
    // The last arm is the first one turned by 90 degrees, from (a, b) to (-b, a). Truncation
    // toward zero makes -4.75 into -4, not -5.
    EXPECT_EQ(shape.arms[3], (CursorSegment{-4, 8, -19, 34}));
}

TEST(GuideCursor, MovesRotateByADegreePerPixelAndScaleDownToTwo) {
    GuideCursor cursor;
    int radius = 10;
    guideCursorMouseMoved(cursor, radius, host::modeRotateGuideCursor, 50);  // first: no turn
    guideCursorMouseMoved(cursor, radius, host::modeRotateGuideCursor, 140);
    EXPECT_NEAR(cursor.angle, std::numbers::pi / 2, 1e-12);
    // Clearing the last x makes the next move a new starting point; otherwise 140 to 100 would
    // count as a move of -40.
    cursor.lastMouseX.reset();
    guideCursorMouseMoved(cursor, radius, host::modeScaleGuideCursor, 100);
    guideCursorMouseMoved(cursor, radius, host::modeScaleGuideCursor, 105);
    EXPECT_EQ(radius, 15);
    // Moving from 105 to 0 would take the radius from 15 to -90, so the lower limit of 2 applies.
    guideCursorMouseMoved(cursor, radius, host::modeScaleGuideCursor, 0);
    EXPECT_EQ(radius, 2);
}

TEST(GuideCursor, PositionTakesTheClickAndShowsThePromptMeanwhile) {
    test::TestHost host;
    GuideCursor cursor;
    int mode = 0;
    // The callback runs during the wait, so it sees the mode that placing has already set.
    host.queuePointer([&mode](int waitMode) {
        EXPECT_EQ(mode, waitMode);
        return host::PointerEvent{host::PointerAnswer::press, 320, 40};
    });
    placeGuideCursor(host, cursor, mode);
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.x, 320);
    EXPECT_EQ(cursor.y, 40);
    EXPECT_EQ(mode, host::modeIdle);
    ASSERT_EQ(host.clickWaits.size(), 1u);
    EXPECT_EQ(host.clickWaits[0].mode, host::modePlaceGuideCursor);
}

TEST(GuideCursor, EscapeLeavesThePositionAlone) {
    test::TestHost host;
    GuideCursor cursor;
    int mode = 0;
    host.queueKey(host::PointerAnswer::cancelled);
    placeGuideCursor(host, cursor, mode);
    EXPECT_FALSE(cursor.visible);
    EXPECT_EQ(cursor.x, 100);
}

}  // namespace
}  // namespace nj::guiding
