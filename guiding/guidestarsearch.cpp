/*
 * Finds the guide star's shift by comparing the patch with the image at every offset in range. The
 * image area that any shift can reach is first copied, less the dark, into a window of 32-bit
 * integers. For each dy the patch rows are then added up for all dx together, and the smallest sum
 * wins. Input that does not suit this scheme goes to capture::findPatchOffset instead: wrong
 * buffer sizes, inside cells that form no full rectangle, or values too large.
 */
#include "guiding/guidestarsearch.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/rowsquares.h"
#include "common/vectorversions.h"

namespace nj::guiding {

namespace {

// Values this small keep every difference and square well inside 64 bits.
constexpr std::int64_t valueLimit = std::int64_t{1} << 29;

// The default has its ends before its starts, which makes it empty: loops over it do not run.
struct CellRect {
    int u0 = 0, u1 = -1, v0 = 0, v1 = -1;  // offsets from the centre, inclusive
};

// The cells that lay inside the reference image, when they form one
// rectangle (as a patch cut from an image always does).
bool insideRectangle(const capture::ReferencePatch& patch, CellRect& rect) {
    const int h = patch.halfSize;
    const int side = 2 * h + 1;
    // Starts inverted and beyond both edges, so the first inside cell sets all four bounds.
    rect = {h + 1, -h - 1, h + 1, -h - 1};
    std::size_t count = 0;
    for (int j = -h; j <= h; ++j)
        for (int i = -h; i <= h; ++i) {
            // Cells are stored row by row from the top left corner. With halfSize 2 a row has 5
            // cells, and the centre is at index 12.
            if (!patch.inside[static_cast<std::size_t>(j + h) * side + (i + h)]) continue;
            ++count;
            rect.u0 = std::min(rect.u0, i);
            rect.u1 = std::max(rect.u1, i);
            rect.v0 = std::min(rect.v0, j);
            rect.v1 = std::max(rect.v1, j);
        }
    // A patch with no inside cells counts as an empty rectangle, not as a failure.
    if (count == 0) {
        rect = {};
        return true;
    }
    // The bounds enclose every inside cell, so equal counts mean there are no holes. Bounds of
    // -2..2 by 0..2 need 15 cells.
    return count == static_cast<std::size_t>(rect.u1 - rect.u0 + 1) * (rect.v1 - rect.v0 + 1);
}

struct RowWindow {
    int patch = 0;   // offset in the patch row
    int window = 0;  // offset in the window row
    int count = 0;
};

// One patch row against one window row at every horizontal shift, so the
// patch row stays in the cache.
NJ_WIDE_VERSIONS
void addRowSquares(const std::int32_t* patchRow, const std::int32_t* windowRow,
                   const RowWindow* windows, int shifts, std::int64_t* sums) {
    // The count is tested before the pointers are formed, because the offsets of a shift with no
    // overlap may lie outside the rows.
    for (int j = 0; j < shifts; ++j)
        if (windows[j].count > 0)
            sums[j] += common::rowSquares(patchRow + windows[j].patch,
                                          windowRow + windows[j].window, windows[j].count);
}

}  // namespace

capture::AlignOffset findGuideShift(const imagefiles::WorkingImage& image,
                                    const capture::ReferencePatch& patch,
                                    const std::vector<std::int32_t>* dark, int range) {
    const int h = patch.halfSize;
    const int side = 2 * h + 1;
    const int width = image.imageWidth;
    const int height = image.imageHeight;
    CellRect cells;
    // The size tests stand before insideRectangle, which reads patch.inside over the full square.
    if (patch.values.size() != static_cast<std::size_t>(side) * side ||
        patch.inside.size() != patch.values.size() || !insideRectangle(patch, cells) ||
        image.planeRed.size() < static_cast<std::size_t>(width) * height)
        return capture::findPatchOffset(image, patch, dark, {0, 0}, range);

    // The image (minus the dark) over everything any shift can reach, clipped
    // to the image; w0..w1, r0..r1 are absolute image coordinates.
    const int cx = patch.centreX;
    const int cy = patch.centreY;
    // With centre 100, cells -5..5 and range 8 this spans 87..113 before clipping.
    const int w0 = std::max(0, cx + cells.u0 - range),
              w1 = std::min(width - 1, cx + cells.u1 + range);
    const int r0 = std::max(0, cy + cells.v0 - range),
              r1 = std::min(height - 1, cy + cells.v1 + range);
    // A patch lying wholly off the image would give a negative width, which would turn into a huge
    // size when converted to size_t.
    const int windowWidth = std::max(0, w1 - w0 + 1);
    std::vector<std::int32_t> window(static_cast<std::size_t>(windowWidth) *
                                     std::max(0, r1 - r0 + 1));
    for (int y = r0; y <= r1; ++y)
        for (int x = w0; x <= w1; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            std::int64_t value = image.planeRed[at];
            // A dark shorter than the image is subtracted only as far as it reaches.
            if (dark && at < dark->size()) value -= (*dark)[at];
            // Tested before the value is narrowed to 32 bits.
            if (std::llabs(value) >= valueLimit)
                return capture::findPatchOffset(image, patch, dark, {0, 0}, range);
            window[static_cast<std::size_t>(y - r0) * windowWidth + (x - w0)] =
                static_cast<std::int32_t>(value);
        }
    for (int j = cells.v0; j <= cells.v1; ++j)
        for (int i = cells.u0; i <= cells.u1; ++i)
            if (std::llabs(patch.values[static_cast<std::size_t>(j + h) * side + (i + h)]) >=
                valueLimit)
                return capture::findPatchOffset(image, patch, dark, {0, 0}, range);

    const int shifts = 2 * range + 1;
    std::vector<RowWindow> windows(shifts);
    // The horizontal overlap is the same for every row, so it is worked out once per dx. With
    // width 50, centre 3, cells -5..5, range 8 and dx -2, columns -1..5 remain: patch offset 4,
    // window offset 0, count 7.
    for (int j = 0; j < shifts; ++j) {
        const int dx = j - range;
        const int u0 = std::max(cells.u0, -cx - dx);
        const int u1 = std::min(cells.u1, width - 1 - cx - dx);
        windows[j] = {u0 + h, cx + u0 + dx - w0, std::max(0, u1 - u0 + 1)};
    }
    capture::AlignOffset best{0, 0};
    // Larger than any 64-bit sum, so the first shift is always taken.
    double bestSum = 1e33;
    std::vector<std::int64_t> sums(shifts);
    for (int dy = -range; dy <= range; ++dy) {
        // Rows are clipped as the columns were, which keeps cy + v + dy between r0 and r1.
        const int v0 = std::max(cells.v0, -cy - dy);
        const int v1 = std::min(cells.v1, height - 1 - cy - dy);
        std::fill(sums.begin(), sums.end(), 0);
        for (int v = v0; v <= v1; ++v)
            addRowSquares(patch.values.data() + static_cast<std::size_t>(v + h) * side,
                          window.data() + static_cast<std::size_t>(cy + v + dy - r0) * windowWidth,
                          windows.data(), shifts, sums.data());
        for (int j = 0; j < shifts; ++j) {
            // Strictly less, so among equal sums the shift met first is kept.
            if (static_cast<double>(sums[j]) < bestSum) {
                bestSum = static_cast<double>(sums[j]);
                best = {j - range, dy};
            }
        }
    }
    return best;
}

}  // namespace nj::guiding
