#pragma once
// Small images for the display tests.
#include <cstdint>
#include <utility>
#include <vector>

#include "calibration/calibrationstate.h"
#include "imagefiles/workingimage.h"
#include "tests/support/testimages.h"

namespace nj::app::test {

using nj::test::makeImage;

// Makes the given planes the dark of the image's size, shown on the display.
inline void setDisplayDark(imagefiles::WorkingImage& image, calibration::CalibrationState& state,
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
