#pragma once
// Small images for the display tests.
#include <cstdint>
#include <utility>
#include <vector>

#include "calibration/calibrationstate.h"
#include "capture/workingimage.h"

namespace nj::app::test {

// A valid image whose planes hold the given values (one plane, or three).
inline capture::WorkingImage displayImage(int width, int height, std::vector<std::int32_t> red,
                                          std::vector<std::int32_t> green = {},
                                          std::vector<std::int32_t> blue = {}) {
    capture::WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = !green.empty();
    image.planeRed = std::move(red);
    image.planeGreen = std::move(green);
    image.planeBlue = std::move(blue);
    image.meta.imageValid = true;
    return image;
}

// Makes the given planes the dark of the image's size, shown on the display.
inline void setDisplayDark(capture::WorkingImage& image, calibration::CalibrationState& state,
                           std::vector<std::int32_t> red, std::vector<std::int32_t> green = {},
                           std::vector<std::int32_t> blue = {}) {
    state.darkColour = !green.empty();
    image.darkRed = std::move(red);
    image.darkGreen = std::move(green);
    image.darkBlue = std::move(blue);
    state.darkPresent = true;
    state.darkForDisplay = true;
    state.darkWidth = image.imageWidth;
    state.darkHeight = image.imageHeight;
}

}  // namespace nj::app::test
