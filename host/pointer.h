#pragma once
// Waits for the user to point at the image: the interaction mode says what a
// click means now (the view draws its prompt and cursor), the wait returns
// the press, or the accept/reject key of the include-or-skip question.
#include <cstdint>

namespace nj::host {

// What a left click on the view means; the numbers are shared with guiding.
enum InteractionMode : int {
    modeIdle = 0,
    modeBusy = 1,
    modePickFeature = 2,      // click the feature in this image, or below it to skip
    modeGuideRegion = 3,      // click the guide (or stacking reference) star
    modeAlignmentRegion = 4,  // click the centre of the alignment area
    modeIncludeOrSkip = 5,    // click on the image (or F8) to include it, below it (or F9) to skip
    modePlaceGuideCursor = 6,
    modeRotateGuideCursor = 7,
    modeScaleGuideCursor = 8,
    modeSizePlanetaryCursor = 9,  // press, drag and release
};

enum class PointerAnswer {
    press,      // a left-button press at (x, y)
    accept,     // F8 in the include-or-skip mode
    reject,     // F9 in the include-or-skip mode
    cancelled,  // Escape, or the time limit passed
};

// Positions are image pixels: x counts from the image's left edge, y from
// its top row, so a press under the image has y >= imageHeight.
struct PointerEvent {
    PointerAnswer answer = PointerAnswer::cancelled;
    int x = 0;
    int y = 0;
    // A drag (mode 9) only: where the button was released.
    int releaseX = 0;
    int releaseY = 0;
};

class Pointer {
  public:
    virtual ~Pointer() = default;
    // Dispatches messages until a left press on the view (or F8/F9 in mode 5),
    // Escape, or the time limit. Window-close requests are not carried out
    // meanwhile. The caller has set and drawn the interaction mode.
    virtual PointerEvent waitForClick(int mode, std::int64_t limitMs) = 0;
    // The same for a press followed by the release of the button (mode 9).
    virtual PointerEvent waitForDrag(int mode, std::int64_t limitMs) = 0;
    // While set, closing the main window is refused with the combining message.
    virtual void setCombiningInProgress(bool busy) = 0;
};

}  // namespace nj::host
