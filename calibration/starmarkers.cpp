/*
 * Copies the stars of a search into the display markers and takes them off again at a click.
 */
#include "calibration/starmarkers.h"

#include <algorithm>

namespace nj::calibration {

void markStars(StarMarkers& markers, const StarSearch& search) {
    // The smaller count keeps the copy inside the list: room for 5 with 3 stars found marks 3.
    const std::size_t count = std::min(search.markerRoom, search.stars.size());
    markers.stars.assign(search.stars.begin(), search.stars.begin() + count);
    markers.shown = true;
}

bool clearStarMarkers(StarMarkers& markers) {
    const bool wasShown = markers.shown;
    markers.shown = false;
    markers.stars.clear();
    return wasShown;
}

}  // namespace nj::calibration
