#pragma once
// The crosses that mark the stars of the last search on the displayed image.
#include <vector>

#include "app/view/viewgeometry.h"
#include "calibration/starmarkers.h"

namespace nj::app {

inline constexpr int starMarkerArm = 5;  // pixels from the star to each end

// Two diagonal lines per star, in client pixels; the image starts at imageLeft.
std::vector<ViewLine> starMarkerLines(const calibration::StarMarkers& markers, int imageLeft);

}  // namespace nj::app
