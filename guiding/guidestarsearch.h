#pragma once
// How far the guide star has moved since the reference patch was taken: the
// shift within +-range pixels whose sum of squared differences between the
// patch and the image (minus the dark) is the first strict minimum, dy
// outer and dx inner. Patch cells that lay outside the reference image, and
// image pixels outside the image, take no part.
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/alignedstack.h"
#include "capture/capturehooks.h"
#include "imagefiles/workingimage.h"

namespace nj::guiding {

inline constexpr int guideSearchRange = 8;

// How the sums are computed; both give the same exact sums.
enum class GuideSearchMethod {
    // Where the processor has AVX2 and the values span at most 16 bits: the
    // squares from running sums and only the products of patch and image
    // at every shift, 16 bits wide. Elsewhere thirtyTwoBit.
    fastest,
    thirtyTwoBit,  // the squared 32-bit differences at every shift
};

// The sum of squared differences at every shift, dy outer and dx inner:
// (2 * range + 1)^2 exact integers. None when the patch or the values do
// not suit an integer search (cells inside the reference that are no
// rectangle, values of 2^29 or more).
std::optional<std::vector<std::int64_t>> guideShiftSums(
    const imagefiles::WorkingImage& image, const capture::ReferencePatch& patch,
    const std::vector<std::int32_t>* dark, int range,
    GuideSearchMethod method = GuideSearchMethod::fastest);

// The same answer as capture::findPatchOffset from (0, 0), from the exact
// sums above (or that search itself where they do not apply).
capture::AlignOffset findGuideShift(const imagefiles::WorkingImage& image,
                                    const capture::ReferencePatch& patch,
                                    const std::vector<std::int32_t>* dark,
                                    int range = guideSearchRange,
                                    GuideSearchMethod method = GuideSearchMethod::fastest);

}  // namespace nj::guiding
