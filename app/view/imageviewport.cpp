/*
 * Works out which part of an image is shown, where and at what scale, and converts points between
 * image and view. placeImage turns the wished zoom and scroll into a placement with clamped
 * values, and the conversions use only that placement, so it must be computed anew after a change
 * of window, image, zoom or scroll. steppedZoom picks a zoom; zoomAround applies one and writes
 * the clamped scroll back to the viewport.
 */
#include "app/view/imageviewport.h"

#include <algorithm>
#include <cmath>

namespace nj::app {

namespace {

// A plain cast would turn -0.5 into 0 and pull a point just outside the image onto its first
// pixel; floor gives -1.
int floorDiv(double value) {
    return static_cast<int>(std::floor(value));
}

}  // namespace

bool ImagePlacement::identity() const {
    return zoom == 1.0 && scrollX == 0 && scrollY == 0 && shownWidth == imageWidth &&
           shownHeight == imageHeight;
}

int ImagePlacement::viewX(int x) const {
    if (x < 0) return left + x;
    return left + static_cast<int>(std::lround((x - scrollX) * zoom));
}

int ImagePlacement::viewY(int y) const {
    if (y >= imageHeight) return shownHeight + (y - imageHeight);
    return static_cast<int>(std::lround((y - scrollY) * zoom));
}

int ImagePlacement::imageX(int x) const {
    if (x < left) return x - left;  // left of the picture stays outside the image
    return floorDiv((x - left) / zoom) + scrollX;
}

int ImagePlacement::imageY(int y) const {
    if (y >= shownHeight) return imageHeight + (y - shownHeight);
    // The cap matters at the last scroll position: with 1000 rows, zoom 4 and 502 view rows,
    // maxScrollY is 875, and y = 501 gives 125 + 875 = 1000, which would mean below the image.
    return std::min(floorDiv(y / zoom) + scrollY, imageHeight - 1);
}

int ImagePlacement::viewLength(int imagePixels) const {
    return static_cast<int>(std::lround(imagePixels * zoom));
}

ImagePlacement placeImage(const ImageViewport& viewport, const ViewportInput& in) {
    ImagePlacement p;
    p.imageWidth = std::max(in.imageWidth, 0);
    p.imageHeight = std::max(in.imageHeight, 0);
    p.left = in.clientWidth - p.imageWidth;
    // An empty image must leave here, before its sizes are used as divisors.
    if (p.imageWidth == 0 || p.imageHeight == 0) return p;
    // The picture is right-aligned and may cover the live video at the left,
    // as it always did in a window narrower than two images.
    const int roomWidth = std::max(in.clientWidth, 1);
    const int roomHeight = std::max(in.clientHeight - captionRoom, 1);
    if (viewport.fit) {
        // A 1000 x 800 image in a room of 1600 x 600 gets min(1, 1.6, 0.75) = 0.75 and is shown as
        // 750 x 600.
        p.zoom = std::min({1.0, static_cast<double>(roomWidth) / p.imageWidth,
                           static_cast<double>(roomHeight) / p.imageHeight});
    } else {
        p.zoom = viewport.zoom > 0 ? viewport.zoom : 1.0;
    }
    const int fullWidth = std::max(1, static_cast<int>(std::floor(p.imageWidth * p.zoom)));
    const int fullHeight = std::max(1, static_cast<int>(std::floor(p.imageHeight * p.zoom)));
    p.shownWidth = std::min(fullWidth, roomWidth);
    p.shownHeight = std::min(fullHeight, roomHeight);
    // Shown whole, the image has nothing to scroll, however the zoom rounds.
    p.pageX = fullWidth <= roomWidth
                  ? p.imageWidth
                  : std::clamp(static_cast<int>(p.shownWidth / p.zoom), 1, p.imageWidth);
    p.pageY = fullHeight <= roomHeight
                  ? p.imageHeight
                  : std::clamp(static_cast<int>(p.shownHeight / p.zoom), 1, p.imageHeight);
    // Not negative, since a page never exceeds the image; the clamps below rely on that.
    p.maxScrollX = p.imageWidth - p.pageX;
    p.maxScrollY = p.imageHeight - p.pageY;
    p.scrollX = std::clamp(viewport.scrollX, 0, p.maxScrollX);
    p.scrollY = std::clamp(viewport.scrollY, 0, p.maxScrollY);
    p.left = in.clientWidth - p.shownWidth;
    return p;
}

double steppedZoom(double current, int steps) {
    if (steps > 0) {
        // The margin keeps a zoom already on a step from finding itself. From 0.6, one step up
        // gives 1.0 and two give 2.0.
        for (double z : zoomSteps)
            if (z > current * 1.0001 && --steps == 0) return z;
        return zoomSteps.back();
    }
    if (steps < 0) {
        for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it)
            if (*it < current * 0.9999 && ++steps == 0) return *it;
        return zoomSteps.front();
    }
    return current;
}

void zoomAround(ImageViewport& viewport, const ViewportInput& input, double zoom, int viewX,
                int viewY) {
    const ImagePlacement before = placeImage(viewport, input);
    const double anchorX = before.scrollX + (viewX - before.left) / before.zoom;
    const double anchorY = before.scrollY + viewY / before.zoom;
    // While fit is on, placeImage ignores the zoom.
    viewport.fit = false;
    viewport.zoom = zoom;
    ImagePlacement after = placeImage(viewport, input);
    // Going from zoom 1 to 2 with left and scroll at 0, the point at view x 100 needs scroll 100 -
    // 100 / 2 = 50.
    viewport.scrollX = static_cast<int>(std::lround(anchorX - (viewX - after.left) / zoom));
    viewport.scrollY = static_cast<int>(std::lround(anchorY - viewY / zoom));
    // Placed again to clamp the new scroll; near an edge the point may therefore shift.
    after = placeImage(viewport, input);
    viewport.scrollX = after.scrollX;
    viewport.scrollY = after.scrollY;
}

}  // namespace nj::app
