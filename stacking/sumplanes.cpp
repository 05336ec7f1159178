/*
 * Covers the life of a running sum: allocate it in the dark planes, note each image added, and
 * move it into the image planes at the end.
 */
#include "stacking/sumplanes.h"

#include <utility>

namespace nj::stacking {

bool allocateSumPlanes(imagefiles::WorkingImage& image) {
    const std::size_t n = image.pixelCount();
    bool ok = imagefiles::reallocate(image.darkRed, n);
    if (image.colourImages) {
        // The call stands before "&& ok" so that it runs even after an earlier failure.
        ok = imagefiles::reallocate(image.darkGreen, n) && ok;
        ok = imagefiles::reallocate(image.darkBlue, n) && ok;
    }
    return ok;
}

void moveSumToImage(imagefiles::WorkingImage& image) {
    image.planeRed = std::move(image.darkRed);
    if (image.colourImages) {
        image.planeGreen = std::move(image.darkGreen);
        image.planeBlue = std::move(image.darkBlue);
    }
    // A moved-from plane has unspecified contents, so it is emptied explicitly.
    image.darkRed.clear();
    image.darkGreen.clear();
    image.darkBlue.clear();
}

void noteSummedImage(CombineContext& context) {
    context.image.meta.imageValid = true;
    if (context.forgetDark) context.forgetDark();
    if (context.setCaption) context.setCaption(summedCaption);
}

}  // namespace nj::stacking
