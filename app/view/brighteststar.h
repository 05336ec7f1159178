#pragma once
// A reference star chosen without a click: the brightest star the star
// search finds far enough inside the image for the patch and the guide
// search around it.
#include <optional>
#include <vector>

#include "capture/capturehooks.h"
#include "imagefiles/workingimage.h"

namespace nj::app {

// The patch of half size halfSize around the brightest star lying at least
// halfSize + searchRange pixels inside every border; nullopt when the image
// has no such star.
std::optional<capture::ReferencePatch> brightestStarReference(
    const imagefiles::WorkingImage& image, int halfSize, int searchRange,
    const std::vector<std::int32_t>* dark);

}  // namespace nj::app
