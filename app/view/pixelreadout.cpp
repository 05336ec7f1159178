/*
 * Converts a pointer position to image coordinates and prints them with the stored sample there,
 * indexing the planes only after the position, the valid flag and the plane check have passed.
 */
#include "app/view/pixelreadout.h"

#include <cstddef>

#include "calibration/calibrationstate.h"
#include "common/textformat.h"

namespace nj::app {

std::string pixelReadoutText(const imagefiles::WorkingImage& image, int pointerX, int pointerY,
                             int clientWidth) {
    // The left image edge lies at clientWidth minus imageWidth: with 800 and 640 it is 160, so
    // pointerX 200 gives x 40.
    const int x = pointerX - (clientWidth - image.imageWidth);
    const int y = pointerY;
    const bool onImage = x >= 0 && x < image.imageWidth && y >= 0 && y < image.imageHeight;
    // holdsPicture: a failed load can leave imageValid with planes too small.
    if (!image.meta.imageValid || !onImage || !calibration::holdsPicture(image))
        return common::format("%d,%d,-", x, y);
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.imageWidth) +
                          static_cast<std::size_t>(x);
    if (image.colourImages)
        return common::format("%d,%d,(%d,%d,%d)", x, y, image.planeRed[i], image.planeGreen[i],
                              image.planeBlue[i]);
    return common::format("%d,%d,%d", x, y, image.planeRed[i]);
}

}  // namespace nj::app
