#pragma once
// The star that stacking during capture aligns every image on: the user
// clicks it in the first image, and the patch around it is kept.
#include <functional>
#include <optional>
#include <vector>

#include "capture/capturehooks.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "stacking/alignmentsettings.h"

namespace nj::stacking {

inline constexpr int referencePatchHalfSize = 70;

// Waits for a click on the image (mode 3); empty when the wait was cancelled
// or the click missed the image. The patch is taken from planeRed minus the
// dark when one is given.
std::optional<capture::ReferencePatch> selectStackingReference(
    host::Host& host, const imagefiles::WorkingImage& image, PointerState& pointer,
    const std::vector<std::int32_t>* dark, const std::function<void()>& showImage);

}  // namespace nj::stacking
