/*
 * Works out which marks belong over the image for the current interaction mode and returns them as
 * plain shapes. Each pointer position exists twice: relative to the image for deciding whether a
 * mark is allowed, and in client pixels for placing it. The include band and the sizing circle are
 * settled first, because they do not need the pointer over the image. The remaining modes then add
 * their marks only if the pointer is in the view and far enough from the edges.
 */
#include "app/view/registrationoverlay.h"

#include "host/pointer.h"
#include "stacking/alignmentoptions.h"
#include "stacking/alignmentsettings.h"

namespace nj::app {

namespace {

// The outer star ring has radius 8, so this margin just keeps it inside the image: at p.x 8 it
// reaches column 0.
constexpr int margin = 8;
constexpr int crossArm = 10;
constexpr int faceBandHeight = 20;
constexpr int includeBandHeight = 40;

struct ImagePoint {
    int x, y;
};

// Inside the image with at least `inset` pixels to every edge.
bool insideImage(const OverlayInput& in, ImagePoint p, int insetX, int insetY) {
    return p.x >= insetX && p.y >= insetY && p.x < in.imageWidth - insetX &&
           p.y < in.imageHeight - insetY;
}

void addCircle(RegistrationOverlay& overlay, int x, int y, int radius) {
    overlay.arcs.push_back({x, y, radius, 0, 360});
}

// A ring of four quarter arcs with gaps between them.
void addBrokenRing(RegistrationOverlay& overlay, int x, int y, int radius) {
    // Quarter 0 spans 15 to 75 degrees and quarter 1 spans 105 to 165, which leaves gaps of 30
    // degrees centred on the axes.
    for (int quarter = 0; quarter < 4; ++quarter)
        overlay.arcs.push_back({x, y, radius, quarter * 90 + 15, 60});
}

void pickFeature(const OverlayInput& in, ImagePoint p, RegistrationOverlay& overlay) {
    if (!insideImage(in, p, margin, margin)) return;
    overlay.hidePointer = true;
    const int x = in.pointerX, y = in.pointerY;
    switch (in.cursorType) {
        case stacking::cursorStellar:
            addBrokenRing(overlay, x, y, 5);
            addBrokenRing(overlay, x, y, 8);
            break;
        case stacking::cursorLunar:
            overlay.lines.push_back({x - crossArm, y, x + crossArm, y});
            overlay.lines.push_back({x, y - crossArm, x, y + crossArm});
            break;
        default:
            if (insideImage(in, p, in.cursorRadius, in.cursorRadius))
                addCircle(overlay, x, y, in.cursorRadius);
            break;
    }
}

ViewRect around(int x, int y, int halfWidth, int halfHeight) {
    // The extra pixel gives the rectangle a true centre: a half width of 50 makes it 101 wide,
    // with 50 columns on either side of the pointer.
    return {x - halfWidth, y - halfHeight, 2 * halfWidth + 1, 2 * halfHeight + 1};
}

}  // namespace

RegistrationOverlay registrationOverlay(const OverlayInput& in) {
    RegistrationOverlay overlay;
    const int left = in.clientWidth - in.imageWidth;
    const ImagePoint p{in.pointerX - left, in.pointerY};
    // Set before the pointer is looked at, so the band stays under the image when the pointer
    // leaves the view.
    if (in.interactionMode == host::modeIncludeOrSkip)
        overlay.band = ViewRect{left, in.imageHeight, in.imageWidth, includeBandHeight};
    // This mode returns before the general pointerInView test: during a drag the circle is centred
    // on the press point and must remain while the pointer is outside. Without a button down it
    // follows the pointer at the smallest size.
    if (in.interactionMode == host::modeSizePlanetaryCursor) {
        const int radius = in.buttonDown ? stacking::draggedCursorRadius(in.pressX, in.pressY,
                                                                         in.pointerX, in.pointerY)
                                         : stacking::smallestSizedCursor;
        if (in.buttonDown) {
            addCircle(overlay, in.pressX, in.pressY, radius);
        } else if (in.pointerInView) {
            addCircle(overlay, in.pointerX, in.pointerY, radius);
        }
        return overlay;
    }
    if (!in.pointerInView) return overlay;
    switch (in.interactionMode) {
        case host::modePickFeature:
            pickFeature(in, p, overlay);
            break;
        case host::modeGuideRegion:
            if (insideImage(in, p, in.guideHalfSize + margin, in.guideHalfSize + margin)) {
                overlay.hidePointer = true;
                overlay.rectangles.push_back(
                    around(in.pointerX, in.pointerY, in.guideHalfSize, in.guideHalfSize));
            }
            break;
        case host::modeAlignmentRegion:
            // The margin is added to the half size, so the whole rectangle stays clear of the
            // edge: half width 50 in a 640 wide image allows p.x from 58 to 581. Unlike the guide
            // region, the window's pointer stays visible.
            if (insideImage(in, p, in.corrHalfWidth + margin, in.corrHalfHeight + margin))
                overlay.rectangles.push_back(
                    around(in.pointerX, in.pointerY, in.corrHalfWidth, in.corrHalfHeight));
            break;
        case host::modeIncludeOrSkip: {
            const bool overImage = insideImage(in, p, 0, 0);
            // The face follows the pointer into the upper half of the band only: for a 480 high
            // image, rows 480 to 499 show the unsmiling face and rows 500 to 519 show none.
            const bool underImage = p.x >= 0 && p.x < in.imageWidth && p.y >= in.imageHeight &&
                                    p.y < in.imageHeight + faceBandHeight;
            if (overImage || underImage) {
                overlay.hidePointer = true;
                overlay.face = OverlayFace{in.pointerX, in.pointerY, 9, overImage};
            }
            break;
        }
        default:
            break;
    }
    return overlay;
}

}  // namespace nj::app
