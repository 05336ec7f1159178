#include "stacking/registration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/rowsquares.h"
#include "common/vectorversions.h"

namespace nj::stacking {

namespace {

constexpr int refineReach = 3;  // candidate offsets +-3
constexpr int refineHalf = 5;   // weighted window +-5
// Weight classes: n^2 + m^2 = 0..50 gives q = 0..25, weight exp(-q).
constexpr int weightClasses = 26;

// Where one horizontal shift compares a row: count cells from the reference
// row's offset `reference` against the plane row's offset `plane`.
struct RowWindow {
    int reference = 0;
    int plane = 0;
    int count = 0;
};

// Adds the row's squared differences of every horizontal shift to sums[j]:
// one call per pair of rows keeps the reference row in the cache.
NJ_WIDE_VERSIONS
void addRowSquares(const std::int32_t* planeRow, const std::int32_t* referenceRow,
                   const RowWindow* windows, int shifts, std::int64_t* sums) {
    for (int j = 0; j < shifts; ++j) {
        const RowWindow& w = windows[j];
        if (w.count > 0)
            sums[j] += common::rowSquares(planeRow + w.plane, referenceRow + w.reference, w.count);
    }
}

// The same in double precision, added in order, for sums beyond the exact range.
double rowSquaresDouble(const std::int32_t* plane, const std::int32_t* reference, int n,
                        double sum) {
    for (int i = 0; i < n; ++i) {
        const double d = static_cast<double>(plane[i]) - static_cast<double>(reference[i]);
        sum += d * d;
    }
    return sum;
}

struct Span {
    int first = 0;
    int last = -1;
    int count() const { return last - first + 1; }
};

// Offsets u in [first, last] whose shifted point centre + u + d lies in [0, size).
Span shiftedSpan(int first, int last, int centre, int d, int size) {
    return {std::max(first, -centre - d), std::min(last, size - 1 - centre - d)};
}

struct ValueRange {
    std::int64_t low = std::numeric_limits<std::int32_t>::max();
    std::int64_t high = std::numeric_limits<std::int32_t>::min();
};

void widen(ValueRange& range, const std::int32_t* values, int n) {
    for (int i = 0; i < n; ++i) {
        range.low = std::min<std::int64_t>(range.low, values[i]);
        range.high = std::max<std::int64_t>(range.high, values[i]);
    }
}

// Whether every sum of the search stays exact in 64-bit integers.
bool exactSearch(const ReferenceArea& reference, const PlaneView& plane, int rangeX, int rangeY) {
    ValueRange range;
    const int side = 2 * reference.halfWidth + 1;
    for (int v = reference.firstV; v <= reference.lastV; ++v) {
        const std::size_t row = static_cast<std::size_t>(v + reference.halfHeight) * side;
        widen(range, &reference.values[row + reference.firstU + reference.halfWidth],
              reference.lastU - reference.firstU + 1);
    }
    const int x0 = std::max(0, reference.centreX + reference.firstU - rangeX);
    const int x1 = std::min(plane.width - 1, reference.centreX + reference.lastU + rangeX);
    const int y0 = std::max(0, reference.centreY + reference.firstV - rangeY);
    const int y1 = std::min(plane.height - 1, reference.centreY + reference.lastV + rangeY);
    for (int y = y0; y <= y1 && x0 <= x1; ++y)
        widen(range, &plane.pixels[y * std::size_t(plane.width) + x0], x1 - x0 + 1);
    if (range.high < range.low) return true;
    const double spread = static_cast<double>(range.high - range.low);
    const double cells = static_cast<double>(reference.values.size());
    return spread < 2147483648.0 && spread * spread * cells < 4.6e18;
}

}  // namespace

PixelPoint RefineStarPosition(const PlaneView& plane, int x, int y) {
    std::array<double, weightClasses> weight{};
    for (int q = 0; q < weightClasses; ++q) weight[q] = std::exp(-static_cast<double>(q));

    // Exact integer sums per weight class, weighted in one fixed order, so
    // equal neighbourhoods give equal sums.
    auto weightedSum = [&](int cx, int cy) {
        std::array<std::int64_t, weightClasses> classSum{};
        for (int m = -refineHalf; m <= refineHalf; ++m) {
            for (int n = -refineHalf; n <= refineHalf; ++n) {
                if (!plane.inside(cx + n, cy + m)) continue;
                classSum[(n * n + m * m) / 2] += plane.at(cx + n, cy + m);
            }
        }
        double sum = 0;
        for (int q = 0; q < weightClasses; ++q) sum += weight[q] * static_cast<double>(classSum[q]);
        return sum;
    };
    // The click itself is the first candidate: a neighbour must be strictly
    // brighter to move it, so a flat image leaves the click where it is.
    PixelPoint best{x, y};
    double bestSum = weightedSum(x, y);
    for (int dy = -refineReach; dy <= refineReach; ++dy) {
        for (int dx = -refineReach; dx <= refineReach; ++dx) {
            const double sum = weightedSum(x + dx, y + dy);
            if (sum > bestSum) {
                bestSum = sum;
                best = {x + dx, y + dy};
            }
        }
    }
    return best;
}

ReferenceArea cutReferenceArea(const PlaneView& plane, int centreX, int centreY, int halfWidth,
                               int halfHeight) {
    ReferenceArea area;
    area.centreX = centreX;
    area.centreY = centreY;
    area.halfWidth = halfWidth;
    area.halfHeight = halfHeight;
    const int side = 2 * halfWidth + 1;
    area.values.assign(static_cast<std::size_t>(side) * (2 * halfHeight + 1), 0);
    area.firstU = std::max(-halfWidth, -centreX);
    area.lastU = std::min(halfWidth, plane.width - 1 - centreX);
    area.firstV = std::max(-halfHeight, -centreY);
    area.lastV = std::min(halfHeight, plane.height - 1 - centreY);
    for (int v = area.firstV; v <= area.lastV; ++v) {
        for (int u = area.firstU; u <= area.lastU; ++u) {
            area.values[static_cast<std::size_t>(v + halfHeight) * side + (u + halfWidth)] =
                plane.at(centreX + u, centreY + v);
        }
    }
    return area;
}

PixelPoint MatchArea(const ReferenceArea& reference, const PlaneView& plane, int rangeX, int rangeY,
                     double start) {
    const int side = 2 * reference.halfWidth + 1;
    const int shiftsX = 2 * rangeX + 1;
    const bool exact = exactSearch(reference, plane, rangeX, rangeY);
    // The columns each horizontal shift compares; the same for every row.
    std::vector<RowWindow> windows(shiftsX);
    for (int j = 0; j < shiftsX; ++j) {
        const int dx = j - rangeX;
        const Span columns =
            shiftedSpan(reference.firstU, reference.lastU, reference.centreX, dx, plane.width);
        windows[j] = {columns.first + reference.halfWidth, reference.centreX + columns.first + dx,
                      std::max(0, columns.count())};
    }

    PixelPoint best{0, 0};
    double bestSum = start;
    std::int64_t bestExact = 0;
    bool haveExact = false;
    std::vector<std::int64_t> exactSums(shiftsX);
    std::vector<double> sums(shiftsX);
    for (int dy = -rangeY; dy <= rangeY; ++dy) {
        const Span rows =
            shiftedSpan(reference.firstV, reference.lastV, reference.centreY, dy, plane.height);
        std::fill(exactSums.begin(), exactSums.end(), 0);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int v = rows.first; v <= rows.last; ++v) {
            const std::int32_t* referenceRow =
                &reference.values[static_cast<std::size_t>(v + reference.halfHeight) * side];
            const std::int32_t* planeRow =
                &plane.pixels[static_cast<std::size_t>(reference.centreY + v + dy) * plane.width];
            if (exact) {
                addRowSquares(planeRow, referenceRow, windows.data(), shiftsX, exactSums.data());
            } else {
                for (int j = 0; j < shiftsX; ++j) {
                    const RowWindow& w = windows[j];
                    sums[j] = rowSquaresDouble(planeRow + w.plane, referenceRow + w.reference,
                                               w.count, sums[j]);
                }
            }
        }
        for (int j = 0; j < shiftsX; ++j) {
            // A shift that compares no pixel at all says nothing about the match.
            if (rows.count() <= 0 || windows[j].count <= 0) continue;
            // Exact sums compare as integers; the start only bounds the first one.
            const bool better = exact ? (haveExact ? exactSums[j] < bestExact
                                                   : static_cast<double>(exactSums[j]) < start)
                                      : sums[j] < bestSum;
            if (better) {
                bestSum = exact ? static_cast<double>(exactSums[j]) : sums[j];
                bestExact = exactSums[j];
                haveExact = true;
                best = {j - rangeX, dy};
            }
        }
    }
    return best;
}

}  // namespace nj::stacking
