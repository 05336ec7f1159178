#pragma once
// Star fields for the stacking tests: one frame of the sky simulator as a
// 32-bit plane, copies of it moved by whole pixels, and FITS files of them.
#include <cstdint>
#include <string>
#include <vector>

#include "imagefiles/fitswriter.h"
#include "imagefiles/workingimage.h"
#include "sources/skysimulator.h"
#include "tests/support/testhost.h"
#include "tests/support/testimages.h"

namespace nj::stacking::test {

inline constexpr int fieldWidth = 160;
inline constexpr int fieldHeight = 120;

// The red channel of one simulated frame, scaled like a sum of 16 frames.
inline std::vector<std::int32_t> skyPlane(int width = fieldWidth, int height = fieldHeight,
                                          std::uint64_t seed = 20261215) {
    sources::SkyParameters parameters;
    parameters.width = width;
    parameters.height = height;
    parameters.seed = seed;
    parameters.starCount = 40;
    sources::SkySimulator sky(parameters);
    const sources::SkyFrame frame = sky.render(0.0);
    std::vector<std::int32_t> plane(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = 16 * frame.topDownBgr[3 * i + 2];
    return plane;
}

// The content moved right by dx and down by dy; uncovered pixels are 0.
inline std::vector<std::int32_t> movedPlane(const std::vector<std::int32_t>& plane, int width,
                                            int height, int dx, int dy) {
    std::vector<std::int32_t> out(plane.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x - dx >= 0 && y - dy >= 0 && x - dx < width && y - dy < height)
                out[static_cast<std::size_t>(y) * width + x] =
                    plane[static_cast<std::size_t>(y - dy) * width + (x - dx)];
    return out;
}

// The brightest pixel of a plane (the first one met).
inline std::pair<int, int> brightest(const std::vector<std::int32_t>& plane, int width) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < plane.size(); ++i)
        if (plane[i] > plane[best]) best = i;
    return {static_cast<int>(best % width), static_cast<int>(best / width)};
}

inline imagefiles::WorkingImage monoImage(std::vector<std::int32_t> plane, int width = fieldWidth,
                                          int height = fieldHeight, double exposureSeconds = 2.0) {
    imagefiles::WorkingImage image = nj::test::makeImage(width, height, std::move(plane));
    image.meta.exposureSeconds = exposureSeconds;
    return image;
}

inline void writeFits(const imagefiles::WorkingImage& image, const std::string& path,
                      int framesPerImage = 16) {
    nj::test::TestHost quiet;
    imagefiles::FitsSaveOptions options;
    options.framesPerImage = framesPerImage;
    imagefiles::saveFitsImage(image, path, options, quiet);
}

}  // namespace nj::stacking::test
