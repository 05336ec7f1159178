/*
 * Turns the star positions of the last search into two crossing diagonals each, or into no lines
 * while the markers are hidden.
 */
#include "app/view/starmarkeroverlay.h"

namespace nj::app {

std::vector<ViewLine> starMarkerLines(const calibration::StarMarkers& markers, int imageLeft) {
    std::vector<ViewLine> lines;
    if (!markers.shown) return lines;
    for (const calibration::Star& star : markers.stars) {
        // Only x is shifted, since the image starts at the top of the client area.
        const int x = imageLeft + star.x;
        const int y = star.y;
        lines.push_back(
            {x - starMarkerArm, y - starMarkerArm, x + starMarkerArm, y + starMarkerArm});
        lines.push_back(
            {x + starMarkerArm, y - starMarkerArm, x - starMarkerArm, y + starMarkerArm});
    }
    return lines;
}

}  // namespace nj::app
