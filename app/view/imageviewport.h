#pragma once
// Zoom and scrolling of the image view: which part of the image is shown,
// at what scale and where, and how points map between image pixels and the
// view. Below the shown picture and left of it the view keeps its own
// pixels, so that a click under the image still means "under the image".
#include <array>

namespace nj::app {

// The zoom steps of Ctrl+wheel, in view pixels per image pixel.
inline constexpr std::array<double, 5> zoomSteps = {0.25, 0.5, 1.0, 2.0, 4.0};
// Room kept under the picture for the caption line.
inline constexpr int captionRoom = 28;

struct ImageViewport {
    // "Fit": as large as the view allows, never larger than 1:1.
    bool fit = true;
    double zoom = 1.0;  // used when not fitting
    // The image pixel at the top-left corner of the shown part.
    int scrollX = 0;
    int scrollY = 0;
};

struct ViewportInput {
    int clientWidth = 0;
    int clientHeight = 0;
    int imageWidth = 0;
    int imageHeight = 0;
};

struct ImagePlacement {
    double zoom = 1.0;
    int left = 0;  // view x of the shown part's left edge (right-aligned)
    int shownWidth = 0;
    int shownHeight = 0;
    int scrollX = 0;  // clamped
    int scrollY = 0;
    int maxScrollX = 0;  // image pixels
    int maxScrollY = 0;
    int pageX = 0;  // image pixels shown across
    int pageY = 0;
    int imageWidth = 0;
    int imageHeight = 0;

    // The whole image is shown at 1:1: the view is laid out as without zoom.
    bool identity() const;
    // Image pixel (x, y) to view pixels; points under the image keep their
    // distance below the shown picture, and points left of it theirs.
    int viewX(int imageX) const;
    int viewY(int imageY) const;
    // View pixels to image pixels, the inverse of the above (a point under
    // the shown picture has y >= imageHeight).
    int imageX(int viewX) const;
    int imageY(int viewY) const;
    // A length in image pixels drawn over the image.
    int viewLength(int imagePixels) const;
};

ImagePlacement placeImage(const ImageViewport& viewport, const ViewportInput& input);

// The zoom in force when the user asks for the next step up (steps > 0)
// or down from the one in force now.
double steppedZoom(double current, int steps);

// Changes the zoom keeping the image point under (viewX, viewY) where it is.
void zoomAround(ImageViewport& viewport, const ViewportInput& input, double zoom, int viewX,
                int viewY);

}  // namespace nj::app
