#pragma once
// Images and FITS files for the calibration tests.
#include <cstdint>
#include <string>
#include <vector>

#include "imagefiles/fitsloader.h"
#include "imagefiles/fitswriter.h"
#include "imagefiles/workingimage.h"
#include "tests/support/testhost.h"
#include "tests/support/testimages.h"

namespace nj::calibration::test {

using nj::test::makeImage;

// Writes an image as a FITS file (a colour set in colour mode).
inline void writeFits(const imagefiles::WorkingImage& image, const std::string& path) {
    nj::test::TestHost quiet;
    imagefiles::saveFitsImage(image, path, {}, quiet);
}

// Reads a single FITS file back; empty when it cannot be read.
inline std::vector<std::int32_t> readFitsPlane(const std::string& path) {
    nj::test::TestHost quiet;
    imagefiles::WorkingImage image;
    if (!imagefiles::loadFitsImage(image, path, quiet, quiet)) return {};
    return image.planeRed;
}

}  // namespace nj::calibration::test
