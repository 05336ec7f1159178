/*
 * Picks a guide reference automatically by searching a centred window for stars, taking the one
 * with the highest value and cutting the patch around it.
 */
#include "app/view/brighteststar.h"

#include <algorithm>

#include "calibration/starfinder.h"
#include "capture/alignedstack.h"

namespace nj::app {

namespace {

// Enough candidates that the brightest one is among them.
constexpr int candidateCount = 16;

}  // namespace

std::optional<capture::ReferencePatch> brightestStarReference(
    const imagefiles::WorkingImage& image, int halfSize, int searchRange,
    const std::vector<std::int32_t>* dark) {
    const int margin = halfSize + searchRange;
    // With a width of 640, halfSize 16 and searchRange 32, the margin is 48 and the window reaches
    // 272 pixels either side of column 320.
    const int halfWidth = image.imageWidth / 2 - margin;
    const int halfHeight = image.imageHeight / 2 - margin;
    // An image too small to leave a window inside the margins gives no reference.
    if (halfWidth < 1 || halfHeight < 1) return std::nullopt;
    const calibration::StarWindow inside{image.imageWidth / 2, image.imageHeight / 2, halfWidth,
                                         halfHeight};
    const calibration::StarSearch search = calibration::searchStars(image, candidateCount, inside);
    if (search.stars.empty()) return std::nullopt;
    // Compares all candidates, so the result does not rely on the order of the search; on a tie
    // the earlier one wins.
    const auto brightest = std::max_element(
        search.stars.begin(), search.stars.end(),
        [](const calibration::Star& a, const calibration::Star& b) { return a.value < b.value; });
    return capture::takeReferencePatch(image, brightest->x, brightest->y, halfSize, dark);
}

}  // namespace nj::app
