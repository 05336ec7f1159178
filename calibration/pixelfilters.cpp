/*
 * Filters planes of 32-bit pixels stored row after row, (x, y) at index y * width + x. Both
 * filters start from a copy of the input, so pixels in the margins they skip keep their values.
 * The noise filter judges a pixel by the spread of its neighbours, the cold pixel filter by their
 * median. Callers must pass a plane of at least width * height values, as its size is not checked.
 */
#include "calibration/pixelfilters.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace nj::calibration {

namespace {

// Clamps before narrowing, so a result outside the 32-bit range becomes the nearest limit.
std::int32_t toPixel(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The noise test of one interior pixel; at points at its top-left neighbour.
std::int32_t noiseFilteredPixel(const std::int32_t* above, const std::int32_t* row,
                                const std::int32_t* below) {
    const std::int32_t neighbours[8] = {above[0], above[1], above[2], row[0],
                                        row[2],   below[0], below[1], below[2]};
    // Eight 32-bit values can overflow 32 bits, hence the wider sum.
    std::int64_t sum = 0;
    for (std::int32_t n : neighbours) sum += n;
    const std::int64_t mean = sum / 8;
    // Single precision, as the filter has always measured the spread.
    float spread = 0.0f;
    for (std::int32_t n : neighbours) {
        const float difference = static_cast<float>(n - mean);
        spread += difference * difference;
    }
    const float deviation = static_cast<float>(row[1] - mean);
    // Neighbours of four 100s and four 102s have mean 101 and spread 8, so the limit is 16: a
    // centre of 105 (16) stays, 106 (25) becomes 101. Among equal neighbours the spread is 0 and
    // any different centre is replaced.
    return deviation * deviation > 2.0f * spread ? static_cast<std::int32_t>(mean) : row[1];
}

}  // namespace

imagefiles::Plane noiseFiltered(const imagefiles::Plane& plane, int width, int height) {
    imagefiles::Plane out = plane;
    for (int y = 1; y + 1 < height; ++y) {
        const std::int32_t* row = plane.data() + static_cast<std::size_t>(y) * width;
        for (int x = 1; x + 1 < width; ++x)
            out[static_cast<std::size_t>(y) * width + x] =
                noiseFilteredPixel(row - width + x - 1, row + x - 1, row + width + x - 1);
    }
    return out;
}

imagefiles::Plane coldPixelsReplaced(const imagefiles::Plane& plane, int width, int height,
                                     const ColdPixelOptions& options) {
    imagefiles::Plane out = plane;
    // Out-of-range options are pulled to the nearest choice; 0 gives 8 neighbours, 1 gives 24.
    const int radius = std::clamp(options.detectRange, 0, 1) + 1;
    const int side = 2 * radius + 1;
    const int neighbourCount = side * side - 1;
    std::vector<std::int32_t> neighbours(neighbourCount);
    const auto at = [&](int x, int y) { return plane[static_cast<std::size_t>(y) * width + x]; };
    // The margin is 2 for either radius, which keeps the wider square inside the plane.
    for (int y = 2; y + 2 < height; ++y) {
        for (int x = 2; x + 2 < width; ++x) {
            const std::int32_t value = at(x, y);
            int count = 0;
            std::int64_t sum = value;
            std::int32_t peak = value;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const std::int32_t n = at(x + dx, y + dy);
                    neighbours[count++] = n;
                    sum += n;
                    peak = std::max(peak, n);
                }
            }
            const auto middle = neighbours.begin() + neighbourCount / 2;
            // Reordering is harmless, since the buffer is refilled completely for each pixel.
            std::nth_element(neighbours.begin(), middle, neighbours.end());
            const std::int64_t median = *middle;
            // Truncated toward zero: a median of 1005 times 0.1 gives 100, so 99 is cold and 100
            // is kept.
            const auto limit = static_cast<std::int64_t>(static_cast<double>(median) *
                                                         static_cast<double>(options.threshold));
            if (value >= limit) continue;
            std::int32_t& pixel = out[static_cast<std::size_t>(y) * width + x];
            switch (options.replaceWith) {
                case coldReplaceMean:
                    pixel = toPixel(sum / neighbourCount);
                    break;
                case coldReplacePeak:
                    pixel = peak;
                    break;
                // Any value other than mean or peak ends up here.
                default:
                    pixel = toPixel(median);
                    break;
            }
        }
    }
    return out;
}

}  // namespace nj::calibration
