#include "guiding/guidestarsearch.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace nj::guiding {

namespace {

// Values this small keep every difference and square well inside 64 bits.
constexpr std::int64_t valueLimit = std::int64_t{1} << 29;

struct CellRect {
    int u0 = 0, u1 = -1, v0 = 0, v1 = -1;  // offsets from the centre, inclusive
};

// The cells that lay inside the reference image, when they form one
// rectangle (as a patch cut from an image always does).
bool insideRectangle(const capture::ReferencePatch& patch, CellRect& rect) {
    const int h = patch.halfSize;
    const int side = 2 * h + 1;
    rect = {h + 1, -h - 1, h + 1, -h - 1};
    std::size_t count = 0;
    for (int j = -h; j <= h; ++j)
        for (int i = -h; i <= h; ++i) {
            if (!patch.inside[static_cast<std::size_t>(j + h) * side + (i + h)]) continue;
            ++count;
            rect.u0 = std::min(rect.u0, i);
            rect.u1 = std::max(rect.u1, i);
            rect.v0 = std::min(rect.v0, j);
            rect.v1 = std::max(rect.v1, j);
        }
    if (count == 0) {
        rect = {};
        return true;
    }
    return count == static_cast<std::size_t>(rect.u1 - rect.u0 + 1) * (rect.v1 - rect.v0 + 1);
}

std::int64_t rowSquares(const std::int32_t* patch, const std::int32_t* image, int count) {
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const std::int64_t d = static_cast<std::int64_t>(patch[i]) - image[i];
        sum += d * d;
    }
    return sum;
}

}  // namespace

capture::AlignOffset findGuideShift(const capture::WorkingImage& image,
                                    const capture::ReferencePatch& patch,
                                    const std::vector<std::int32_t>* dark, int range) {
    const int h = patch.halfSize;
    const int side = 2 * h + 1;
    const int width = image.imageWidth;
    const int height = image.imageHeight;
    CellRect cells;
    if (patch.values.size() != static_cast<std::size_t>(side) * side ||
        patch.inside.size() != patch.values.size() || !insideRectangle(patch, cells) ||
        image.planeRed.size() < static_cast<std::size_t>(width) * height)
        return capture::findPatchOffset(image, patch, dark, {0, 0}, range);

    // The image (minus the dark) over everything any shift can reach, clipped
    // to the image; w0..w1, r0..r1 are absolute image coordinates.
    const int cx = patch.centreX;
    const int cy = patch.centreY;
    const int w0 = std::max(0, cx + cells.u0 - range),
              w1 = std::min(width - 1, cx + cells.u1 + range);
    const int r0 = std::max(0, cy + cells.v0 - range),
              r1 = std::min(height - 1, cy + cells.v1 + range);
    const int windowWidth = std::max(0, w1 - w0 + 1);
    std::vector<std::int32_t> window(static_cast<std::size_t>(windowWidth) *
                                     std::max(0, r1 - r0 + 1));
    for (int y = r0; y <= r1; ++y)
        for (int x = w0; x <= w1; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            std::int64_t value = image.planeRed[at];
            if (dark && at < dark->size()) value -= (*dark)[at];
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

    capture::AlignOffset best{0, 0};
    double bestSum = 1e33;
    for (int dy = -range; dy <= range; ++dy) {
        const int v0 = std::max(cells.v0, -cy - dy);
        const int v1 = std::min(cells.v1, height - 1 - cy - dy);
        for (int dx = -range; dx <= range; ++dx) {
            const int u0 = std::max(cells.u0, -cx - dx);
            const int u1 = std::min(cells.u1, width - 1 - cx - dx);
            std::int64_t sum = 0;
            for (int v = v0; v <= v1 && u0 <= u1; ++v) {
                const std::int32_t* p =
                    patch.values.data() + static_cast<std::size_t>(v + h) * side + (u0 + h);
                const std::int32_t* q = window.data() +
                                        static_cast<std::size_t>(cy + v + dy - r0) * windowWidth +
                                        (cx + u0 + dx - w0);
                sum += rowSquares(p, q, u1 - u0 + 1);
            }
            if (static_cast<double>(sum) < bestSum) {
                bestSum = static_cast<double>(sum);
                best = {dx, dy};
            }
        }
    }
    return best;
}

}  // namespace nj::guiding
