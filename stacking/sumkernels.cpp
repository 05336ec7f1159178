/*
 * Adds one image into an int32 sum plane, row by row, at a whole-pixel shift. The public adding
 * functions all go through addShifted, which clips the source to the part that lands in the plane
 * and totals the counts returned by the row function it was given. sourceRowsFor does the same
 * clipping without adding, so a caller can fetch just the rows a band needs and then pass them to
 * addShiftedRows. Sum and source must not overlap, as the row functions declare both __restrict.
 */
#include "stacking/sumkernels.h"

#include <algorithm>

#include "common/vectorversions.h"

namespace nj::stacking {

namespace {

// a + b, held at the int32 limit on overflow; branch-free so rows vectorise.
inline std::int32_t saturatingAdd(std::int32_t a, std::int32_t b, std::uint32_t& saturated) {
    // Unsigned addition wraps by definition; signed overflow would be undefined and the test below
    // could not rely on it.
    const std::uint32_t wrapped = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b);
    const std::int32_t result = static_cast<std::int32_t>(wrapped);
    // Overflow: both operands have one sign and the result the other.
    const std::uint32_t overflow =
        (~(static_cast<std::uint32_t>(a) ^ static_cast<std::uint32_t>(b)) &
         (static_cast<std::uint32_t>(a) ^ wrapped)) >>
        31;
    // The sign of a picks the limit: 0 + 0x7fffffff is the maximum, 1 + 0x7fffffff = 0x80000000
    // the minimum. So 2147483647 + 1 stays at 2147483647 and counts once.
    const std::int32_t limit =
        static_cast<std::int32_t>((static_cast<std::uint32_t>(a) >> 31) + 0x7fffffffu);
    saturated += overflow;
    return overflow ? limit : result;
}

NJ_WIDE_VERSIONS
std::uint32_t addRow(std::int32_t* __restrict sum, const std::int32_t* __restrict source, int n) {
    std::uint32_t saturated = 0;
    for (int i = 0; i < n; ++i) sum[i] = saturatingAdd(sum[i], source[i], saturated);
    return saturated;
}

// The same without the limit, for sums that cannot reach it.
NJ_WIDE_VERSIONS
std::uint32_t addRowUnchecked(std::int32_t* __restrict sum, const std::int32_t* __restrict source,
                              int n) {
    for (int i = 0; i < n; ++i)
        sum[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum[i]) +
                                           static_cast<std::uint32_t>(source[i]));
    return 0;
}

// A scaled value as a pixel: truncated toward zero, held at the int32 range.
inline std::int32_t scaledPixel(std::int32_t value, double factor) {
    double v = static_cast<double>(value) * factor;
    if (v != v) return 0;  // NaN
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. Both limits are exact as doubles.
    v = std::min(v, 2147483647.0);
    v = std::max(v, -2147483648.0);
    return static_cast<std::int32_t>(v);
}

// Only sums stopped by the addition are counted; a product held at the limit in scaledPixel is
// not.
std::uint32_t addScaledRow(std::int32_t* __restrict sum, const std::int32_t* __restrict source,
                           int n, double factor) {
    std::uint32_t saturated = 0;
    for (int i = 0; i < n; ++i)
        sum[i] = saturatingAdd(sum[i], scaledPixel(source[i], factor), saturated);
    return saturated;
}

// Rows and columns of the source whose targets lie inside the plane.
struct Overlap {
    int firstX, lastX, firstY, lastY;
    bool empty() const { return firstX > lastX || firstY > lastY; }
};

// For a 100 x 80 plane shifted by (3, 2), source columns 0..96 land on 3..99 and rows 2..79 on
// 0..77. A shift of the full width or more gives firstX > lastX, which empty() reports.
Overlap overlap(int width, int height, int shiftX, int shiftY) {
    // Target (x + shiftX, y - shiftY).
    return {std::max(0, -shiftX), std::min(width - 1, width - 1 - shiftX), std::max(0, shiftY),
            std::min(height - 1, height - 1 + shiftY)};
}

// Source rows y with a target row y - shiftY in targetFirst .. targetEnd - 1;
// source points at source row sourceFirst.
template <class AddRow>
std::size_t addShifted(std::int32_t* sum, const std::int32_t* source, int sourceFirst, int width,
                       int height, int shiftX, int shiftY, int targetFirst, int targetEnd,
                       AddRow addRowFn) {
    Overlap o = overlap(width, height, shiftX, shiftY);
    // Target rows 10..19 with shiftY 2 need source rows 12..21.
    o.firstY = std::max(o.firstY, targetFirst + shiftY);
    o.lastY = std::min(o.lastY, targetEnd - 1 + shiftY);
    if (o.empty()) return 0;
    std::size_t saturated = 0;
    const int n = o.lastX - o.firstX + 1;
    for (int y = o.firstY; y <= o.lastY; ++y) {
        // The source offset counts from sourceFirst, which must not lie after o.firstY, while the
        // sum offset counts from the top of the whole plane, even for a band.
        const std::size_t from = static_cast<std::size_t>(y - sourceFirst) * width + o.firstX;
        const std::size_t to = static_cast<std::size_t>(y - shiftY) * width + o.firstX + shiftX;
        saturated += addRowFn(sum + to, source + from, n);
    }
    return saturated;
}

}  // namespace

std::size_t addShiftedPlane(std::int32_t* sum, const std::int32_t* source, int width, int height,
                            int shiftX, int shiftY) {
    return addShifted(sum, source, 0, width, height, shiftX, shiftY, 0, height, addRow);
}

std::size_t addScaledShiftedPlane(std::int32_t* sum, const std::int32_t* source, int width,
                                  int height, int shiftX, int shiftY, double factor) {
    return addShifted(sum, source, 0, width, height, shiftX, shiftY, 0, height,
                      [factor](std::int32_t* s, const std::int32_t* v, int n) {
                          return addScaledRow(s, v, n, factor);
                      });
}

// This clipping must stay in step with addShifted, or the rows fetched would not cover those it
// reads.
SourceRows sourceRowsFor(int width, int height, int shiftX, int shiftY, int targetFirst,
                         int targetEnd) {
    Overlap o = overlap(width, height, shiftX, shiftY);
    o.firstY = std::max(o.firstY, targetFirst + shiftY);
    o.lastY = std::min(o.lastY, targetEnd - 1 + shiftY);
    if (o.empty()) return {0, 0};
    return {o.firstY, o.lastY - o.firstY + 1};
}

std::size_t addShiftedRows(std::int32_t* sum, const std::int32_t* sourceRows, int sourceFirst,
                           int width, int height, int shiftX, int shiftY, int targetFirst,
                           int targetEnd, bool withinLimit) {
    // Without the test a sum past the limit would wrap and the returned count would still be 0.
    return withinLimit ? addShifted(sum, sourceRows, sourceFirst, width, height, shiftX, shiftY,
                                    targetFirst, targetEnd, addRowUnchecked)
                       : addShifted(sum, sourceRows, sourceFirst, width, height, shiftX, shiftY,
                                    targetFirst, targetEnd, addRow);
}

}  // namespace nj::stacking
