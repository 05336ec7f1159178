/*
 * Puts the view into region-picking mode for one click and turns that click into a reference
 * patch. The mode goes back to idle before the click is judged, so a rejected click does not leave
 * picking switched on.
 */
#include "stacking/stackingreference.h"

#include "capture/alignedstack.h"
#include "stacking/registerseries.h"

namespace nj::stacking {

std::optional<capture::ReferencePatch> selectStackingReference(
    host::Host& host, const imagefiles::WorkingImage& image, PointerState& pointer,
    const std::vector<std::int32_t>* dark, const std::function<void()>& showImage) {
    host.fitWindowToImage(image.imageWidth, image.imageHeight);
    pointer.interactionMode = host::modeGuideRegion;
    if (showImage) showImage();
    const host::PointerEvent click = host.waitForClick(host::modeGuideRegion, clickWaitLimitMs);
    pointer.interactionMode = host::modeIdle;
    if (showImage) showImage();
    // Coordinates count from 0: in an image 640 wide, 639 passes and 640 does not.
    const bool onImage =
        click.x >= 0 && click.y >= 0 && click.x < image.imageWidth && click.y < image.imageHeight;
    if (click.answer != host::PointerAnswer::press || !onImage) return std::nullopt;
    return capture::takeReferencePatch(image, click.x, click.y, referencePatchHalfSize, dark);
}

}  // namespace nj::stacking
