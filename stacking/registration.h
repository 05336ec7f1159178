#pragma once
// Whole-pixel registration: the weighted star peak near a click, and the
// shift whose squared difference to a reference area is smallest. Pure
// functions over plane memory; the results are exact.
#include <cstdint>
#include <vector>

namespace nj::stacking {

// Read-only view of one image plane, row 0 at the top.
struct PlaneView {
    const std::int32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::int32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
    }
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// Per image of a series: whether it is added, and the shift that moves its
// pixel (x, y) to (x + shiftX, y - shiftY) in the sum.
struct Registration {
    bool included = false;
    int shiftX = 0;
    int shiftY = 0;
    bool operator==(const Registration&) const = default;
};

// The first offset within +-3 pixels (rows outer, columns inner) whose
// Gaussian-weighted sum over +-5 pixels is strictly larger than that of the
// click and of every offset before it; pixels outside the plane take no part.
PixelPoint RefineStarPosition(const PlaneView& plane, int x, int y);

// The reference values of a correlation area of (2 halfWidth + 1) x
// (2 halfHeight + 1) pixels around (centreX, centreY). Cells outside the
// reference image are marked by the rectangle of cells that lay inside.
struct ReferenceArea {
    int centreX = 0;
    int centreY = 0;
    int halfWidth = 0;
    int halfHeight = 0;
    std::vector<std::int32_t> values;  // row by row; cells outside the image hold 0
    // Cells [firstU, lastU] x [firstV, lastV] (offsets from the centre) lay inside.
    int firstU = 0, lastU = -1, firstV = 0, lastV = -1;
};

ReferenceArea cutReferenceArea(const PlaneView& plane, int centreX, int centreY, int halfWidth,
                               int halfHeight);

// Where the first strict minimum starts: automatic search 1e21, manual refinement 1e33.
inline constexpr double autoSearchStart = 1e21;
inline constexpr double manualSearchStart = 1e33;

// The shift (dx, dy), |dx| <= rangeX and |dy| <= rangeY, rows outer and
// columns inner, whose sum of (plane(centre + u + d) - reference(u))^2 over
// the cells inside both images is first strictly below all before it and
// below start; shifts that compare no cell at all are passed over. (0, 0)
// when none qualifies. Sums are exact while they stay below
// 2^62; larger ones are accumulated in double precision.
PixelPoint MatchArea(const ReferenceArea& reference, const PlaneView& plane, int rangeX, int rangeY,
                     double start = autoSearchStart);

}  // namespace nj::stacking
