#pragma once
// Stacking with alignment during capture: each new image is matched to a
// reference patch around a star and added at the best whole-pixel shift.
#include <vector>

#include "capture/capturehooks.h"
#include "imagefiles/workingimage.h"

namespace nj::capture {

struct AlignOffset {
    int dx = 0;
    int dy = 0;
};

// Takes the reference patch around (x, y) from planeRed, minus the dark when given.
ReferencePatch takeReferencePatch(const imagefiles::WorkingImage& image, int x, int y, int halfSize,
                                  const std::vector<std::int32_t>* dark);

// The shift within +-range of previous whose squared difference to the patch
// is smallest (the first one met wins a tie).
AlignOffset findPatchOffset(const imagefiles::WorkingImage& image, const ReferencePatch& patch,
                            const std::vector<std::int32_t>* dark, AlignOffset previous, int range);

// Adds image pixel (x + dx, y + dy) into stack element (x, y) for every
// source inside the image, all planes of the image.
void addShiftedIntoStack(imagefiles::WorkingImage& image, AlignOffset offset);

}  // namespace nj::capture
