#pragma once
#include <array>

#include "imagefiles/workingimage.h"

namespace nj::capture {

// Rows red, green, blue; columns the four mosaic sites p1..p4 and a constant.
using ColourMatrix = std::array<std::array<double, 5>, 3>;

// Turns the raw mosaic held in planeGreen into three colour planes. The
// border rows and columns keep their captured values.
void demosaicRaw(imagefiles::WorkingImage& image, const ColourMatrix& matrix);

}  // namespace nj::capture
