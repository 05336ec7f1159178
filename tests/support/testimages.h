#pragma once
// Small working images for tests.
#include <cstdint>
#include <utility>
#include <vector>

#include "imagefiles/workingimage.h"

namespace nj::test {

// A valid image whose planes hold the given values (one plane, or three).
inline imagefiles::WorkingImage makeImage(int width, int height, std::vector<std::int32_t> red,
                                          std::vector<std::int32_t> green = {},
                                          std::vector<std::int32_t> blue = {}) {
    imagefiles::WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = !green.empty();
    image.planeRed = std::move(red);
    image.planeGreen = std::move(green);
    image.planeBlue = std::move(blue);
    image.meta.imageValid = true;
    return image;
}

// An image of zeros in one plane or three, not marked valid.
inline imagefiles::WorkingImage blankImage(int width, int height, bool colour) {
    imagefiles::WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = colour;
    for (int c = 0; c < image.channelCount(); ++c) image.plane(c).assign(image.pixelCount(), 0);
    return image;
}

}  // namespace nj::test
