#pragma once
// How far the guide star has moved since the reference patch was taken: the
// shift within +-range pixels whose sum of squared differences between the
// patch and the image (minus the dark) is the first strict minimum, dy
// outer and dx inner. Patch cells that lay outside the reference image, and
// image pixels outside the image, take no part.
#include <cstdint>
#include <vector>

#include "capture/alignedstack.h"
#include "capture/capturehooks.h"
#include "imagefiles/workingimage.h"

namespace nj::guiding {

inline constexpr int guideSearchRange = 8;

// The same answer as capture::findPatchOffset from (0, 0), computed over
// whole rows of integers: sums are exact 64-bit integers.
capture::AlignOffset findGuideShift(const imagefiles::WorkingImage& image,
                                    const capture::ReferencePatch& patch,
                                    const std::vector<std::int32_t>* dark,
                                    int range = guideSearchRange);

}  // namespace nj::guiding
