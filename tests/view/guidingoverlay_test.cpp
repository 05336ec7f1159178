// The guide cursor and the guiding squares as the view draws them.
#include "app/view/guidingoverlay.h"

#include <gtest/gtest.h>

namespace nj::app {
namespace {

TEST(GuidingOverlay, CursorIsDrawnOverTheImageAndOverTheLiveVideo) {
    GuidingOverlayInput in;
    in.clientWidth = 1000;
    in.imageWidth = 640;
    in.cursorVisible = true;
    in.cursorX = 50;
    in.cursorY = 60;
    const GuidingOverlay overlay = guidingOverlay(in);
    ASSERT_EQ(overlay.cursorRings.size(), 8u);
    // The image sits at the right of the client, 1000 - 640 = 360 pixels in, so cursor x 50 lands
    // at 410. From index 4 the rings repeat at plain 50, over the live video.
    EXPECT_EQ(overlay.cursorRings[0], (OverlayCircle{410, 60, 10}));
    EXPECT_EQ(overlay.cursorRings[3], (OverlayCircle{410, 60, 40}));
    EXPECT_EQ(overlay.cursorRings[4], (OverlayCircle{50, 60, 10}));
    EXPECT_EQ(overlay.cursorArms[0], (ViewLine{420, 60, 450, 60}));
    EXPECT_EQ(overlay.cursorArms[6], (ViewLine{50, 50, 50, 20}));
    EXPECT_TRUE(overlay.referenceSquares.empty());
}

TEST(GuidingOverlay, GuidingShowsTheReferenceAndTheFoundSquare) {
    GuidingOverlayInput in;
    in.clientWidth = 700;
    in.imageWidth = 640;
    in.guidingShown = true;
    in.guideRefX = 200;
    in.guideRefY = 100;
    in.lastGuideDx = 3;
    in.lastGuideDy = -2;
    const GuidingOverlay overlay = guidingOverlay(in);
    EXPECT_TRUE(overlay.cursorRings.empty());
    // The image starts at 700 - 640 = 60 and a square reaches 8 pixels either side of its centre,
    // so the left edge is 60 + 200 - 8 = 252. The found square is the same one moved by the last
    // offset, 3 right and 2 up.
    EXPECT_EQ(overlay.referenceSquares, (std::vector<ViewRect>{{252, 92, 17, 17}}));
    EXPECT_EQ(overlay.foundSquares, (std::vector<ViewRect>{{255, 90, 17, 17}}));
}

}  // namespace
}  // namespace nj::app
