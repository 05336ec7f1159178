#pragma once
// Registering a series of images against each other: by the user's clicks
// (manual) or by searching a reference area (automatic, optionally asking
// whether to keep each image). The images are loaded one at a time.
#include <functional>
#include <vector>

#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "stacking/alignmentsettings.h"
#include "stacking/registration.h"

namespace nj::stacking {

// A click wait that nothing answers ends after this long.
inline constexpr std::int64_t clickWaitLimitMs = 30LL * 60 * 1000;
// The manual refinement of lunar and planetary features searches +-8 pixels.
inline constexpr int manualRefineRange = 8;

// Images 0..count-1; load(i) puts image i into the working image and says
// whether it could (the loader has told the user why not).
struct ImageSeries {
    int count = 0;
    std::function<bool(int index)> load;
    // The automatic reference; -1: the middle image.
    int referenceIndex = -1;
    // Asked before each image of a run without waits: true ends it (Escape).
    std::function<bool()> stopRequested;
};

struct RegistrationContext {
    host::Host& host;
    imagefiles::WorkingImage& image;
    const AlignmentSettings& settings;
    PointerState& pointer;
    // The image changed: its display levels are stale and it is redrawn.
    std::function<void()> showImage;
    // The dark frame held beside the image no longer belongs to what is shown.
    std::function<void()> forgetDark;
};

struct RegistrationRun {
    std::vector<Registration> results;  // one per image of the series
    int includedCount = 0;
    bool cancelled = false;  // Escape or the time limit ended a wait
};

// Shows each image and waits for a click on the feature (below the image:
// skip it); the shifts bring every included image's feature onto the mean
// position. Closing the window is refused meanwhile.
RegistrationRun RegisterManually(const ImageSeries& series, RegistrationContext& context);

// The user clicks the centre of the alignment area in the middle image; each
// image is then matched against it within the search range. Selective: each
// image is shown and the user includes (click on it, F8) or skips it (click
// below it, F9).
RegistrationRun RegisterAutomatically(const ImageSeries& series, RegistrationContext& context,
                                      bool selective);

// Shows the loaded image in an interaction mode and waits for the pointer.
host::PointerEvent showAndWait(RegistrationContext& context, int mode);

}  // namespace nj::stacking
