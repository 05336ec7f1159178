/*
 * Works out the shapes drawn over the window for guiding, as plain lists of rings, lines and
 * squares, without drawing anything. The guide cursor and the guiding squares are switched on
 * independently, so with both off the result is empty.
 */
#include "app/view/guidingoverlay.h"

#include "guiding/guidecursor.h"

namespace nj::app {

namespace {

void addCursor(GuidingOverlay& overlay, const GuidingOverlayInput& in, int cx, int cy) {
    const guiding::CursorShape shape =
        guiding::guideCursorShape(cx, cy, in.cursorAngle, in.cursorRadius);
    for (int r : shape.ringRadii) overlay.cursorRings.push_back({cx, cy, r});
    for (const guiding::CursorSegment& s : shape.arms)
        overlay.cursorArms.push_back({s.x0, s.y0, s.x1, s.y1});
}

// The square from (x - 8, y - 8) to (x + 8, y + 8), both corners drawn.
ViewRect square(int x, int y) {
    // The side is 17 because both end pixels count: for x = 100 the square covers columns 92 to
    // 108.
    return {x - 8, y - 8, 17, 17};
}

}  // namespace

GuidingOverlay guidingOverlay(const GuidingOverlayInput& in) {
    GuidingOverlay overlay;
    // The image sits against the right edge of the client area: 1000 wide with an image of 640
    // gives 360. The value is negative when the image is wider than the window.
    const int imageLeft = in.clientWidth - in.imageWidth;
    if (in.cursorVisible) {
        addCursor(overlay, in, imageLeft + in.cursorX, in.cursorY);  // over the image
        addCursor(overlay, in, in.cursorX, in.cursorY);              // over the live video
    }
    if (in.guidingShown) {
        overlay.referenceSquares.push_back(square(imageLeft + in.guideRefX, in.guideRefY));
        // The found square is the reference moved by the last measured offset, so the two coincide
        // when the offset is zero.
        overlay.foundSquares.push_back(
            square(imageLeft + in.guideRefX + in.lastGuideDx, in.guideRefY + in.lastGuideDy));
    }
    return overlay;
}

}  // namespace nj::app
