#pragma once
// The stars the last search marked on the display, until the next click,
// and the centre of the last search window the user chose.
#include <vector>

#include "calibration/starfinder.h"

namespace nj::calibration {

inline constexpr const char* clearStarsText = "Click to clear stars";

struct StarMarkers {
    int windowX = -1;  // centre of the last chosen search window, image pixels
    int windowY = -1;
    std::vector<Star> stars;
    bool shown = false;  // the display draws the stars and clearStarsText
};

// Marks the stars of a search: as many as the search's last pass counted.
void markStars(StarMarkers& markers, const StarSearch& search);

// A click on the view ends the marking; true when markers were shown.
bool clearStarMarkers(StarMarkers& markers);

}  // namespace nj::calibration
