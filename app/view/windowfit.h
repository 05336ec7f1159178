#pragma once
// The size and place of the main window around the image, and of the live
// video window inside it.
#include "app/view/viewgeometry.h"

namespace nj::app {

struct WindowFitInput {
    ViewRect normal;  // the window's current normal placement
    int desktopWidth = 0;
    int desktopHeight = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    bool autoCentre = true;       // "Auto centre" is on
    bool liveVideoWindow = true;  // neither the TWAIN nor the Artemis source is in use
};

// Two images wide plus 22 with a live video window, one image plus 10
// without; image height plus 120; cut to the desktop. With auto-centring the
// window is centred on the desktop, otherwise it keeps its position.
ViewRect fitWindowRect(const WindowFitInput& input);

// The live video window at the client's top-left corner with the image size
// cut to the desktop; without preview or overlay its width is the client
// width minus the image width minus 22, at least 22.
ViewRect liveVideoRect(int clientWidth, int imageWidth, int imageHeight, int desktopWidth,
                       int desktopHeight, bool previewOrOverlay);

}  // namespace nj::app
