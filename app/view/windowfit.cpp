/*
 * Sizes the main window and the live video area from the image size, cutting both to the desktop.
 */
#include "app/view/windowfit.h"

#include <algorithm>

namespace nj::app {

ViewRect fitWindowRect(const WindowFitInput& input) {
    ViewRect rect = input.normal;
    // Centring starts from zero because the offsets are added below. A 640 by 480 image with live
    // video on a 1920 by 1080 desktop gives 1302 by 600 at (309, 240).
    if (input.autoCentre) rect.left = rect.top = 0;
    const int width = input.liveVideoWindow ? 2 * input.imageWidth + 22 : input.imageWidth + 10;
    rect.width = std::min(width, input.desktopWidth);
    rect.height = std::min(input.imageHeight + 120, input.desktopHeight);
    if (input.autoCentre) {
        rect.left += (input.desktopWidth - rect.width) / 2;
        rect.top += (input.desktopHeight - rect.height) / 2;
    }
    return rect;
}

ViewRect liveVideoRect(int clientWidth, int imageWidth, int imageHeight, int desktopWidth,
                       int desktopHeight, bool previewOrOverlay) {
    ViewRect rect{0, 0, std::min(imageWidth, desktopWidth), std::min(imageHeight, desktopHeight)};
    if (!previewOrOverlay) rect.width = std::max(clientWidth - imageWidth - 22, 22);
    return rect;
}

}  // namespace nj::app
