/*
 * Finds stars and ranked pixel values in the plainest way, as a reference for the analysis
 * benchmarks. referenceStars() adds the channels, smooths the sum, collects local maxima and
 * searches for the brightness threshold that leaves about the wanted number. referenceRanks()
 * picks sorted positions from a copy of a plane, so the inputs of both stay unchanged.
 */
#include "bench/analysisreference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nj::bench {

std::vector<ReferenceStar> referenceStars(const std::int32_t* red, const std::int32_t* green,
                                          const std::int32_t* blue, int width, int height,
                                          int wanted, std::size_t& markerRoom) {
    // The border is one wider than the radius, so each pixel tested as a peak has neighbours that
    // were all smoothed.
    constexpr int radius = 4, border = 5, groups = 11;
    constexpr double weightSum = 14.81333004937899922;
    std::array<double, groups> weights{};
    for (int g = 0; g < groups; ++g) weights[g] = std::exp(-static_cast<double>(g));
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<std::int64_t> sum(n), smoothed(n, 0);
    for (std::size_t i = 0; i < n; ++i) sum[i] = std::int64_t{red[i]} + green[i] + blue[i];
    for (int y = radius; y < height - radius; ++y) {
        for (int x = radius; x < width - radius; ++x) {
            std::array<std::int64_t, groups> groupSums{};
            // Pixels are grouped by squared distance over 3: offset (1, 2) gives 5 / 3 = 1 and
            // weighs exp(-1). The corner (4, 4) gives 32 / 3 = 10, the last of the 11 groups.
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                    groupSums[(dx * dx + dy * dy) / 3] +=
                        sum[static_cast<std::size_t>(y + dy) * width + x + dx];
            double total = 0;
            for (int g = 0; g < groups; ++g)
                total += static_cast<double>(groupSums[g]) * weights[g];
            // weightSum is the total weight of the 81 pixels, so this is a weighted mean, cut to a
            // whole number.
            smoothed[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::int64_t>(total / weightSum);
        }
    }
    std::vector<ReferenceStar> peaks;
    for (int y = border; y < height - border; ++y) {
        for (int x = border; x < width - border; ++x) {
            const std::int64_t* row = smoothed.data() + static_cast<std::size_t>(y) * width;
            const std::int64_t v = row[x];
            const std::int64_t* up = row - width;
            const std::int64_t* down = row + width;
            // Strictly brighter than all eight neighbours: a flat top of equal pixels yields no
            // peak.
            if (v > row[x - 1] && v > row[x + 1] && v > up[x - 1] && v > up[x] && v > up[x + 1] &&
                v > down[x - 1] && v > down[x] && v > down[x + 1])
                peaks.push_back({x, y, v});
        }
    }
    std::vector<std::int64_t> values(peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) values[i] = peaks[i].value;
    std::sort(values.begin(), values.end());
    std::int64_t threshold = std::int64_t{1} << 30;
    // Halving search with steps from 2^29 down to 1. With peaks 10, 20, 30 and wanted 2, the
    // threshold falls from 2^30 by halves to 16, where two lie above it, and then stays.
    for (std::int64_t step = std::int64_t{1} << 29; step > 0; step /= 2) {
        const auto k = static_cast<std::size_t>(
            values.end() - std::upper_bound(values.begin(), values.end(), threshold));
        // Holds the count from the last round, taken before that round moves the threshold, so it
        // can differ from the number of stars returned.
        markerRoom = k;
        if (k > static_cast<std::size_t>(wanted)) threshold += step;
        if (k < static_cast<std::size_t>(wanted)) threshold -= step;
    }
    std::vector<ReferenceStar> stars;
    for (const ReferenceStar& s : peaks)
        if (s.value > threshold) stars.push_back(s);
    return stars;
}

// The ranks must be in ascending order and count at least 1. For 5, 1, 4, 2 the ranks 1 and 3 give
// 2 and 5; a rank past the end gives the largest value.
std::vector<std::int32_t> referenceRanks(const std::int32_t* plane, std::size_t count,
                                         const std::vector<std::size_t>& ranks) {
    std::vector<std::int32_t> copy(plane, plane + count);
    std::vector<std::int32_t> found;
    auto from = copy.begin();
    for (std::size_t rank : ranks) {
        const auto at = copy.begin() + static_cast<std::ptrdiff_t>(std::min(rank, count - 1));
        // Every rank below lies before from: each selection works on what is left.
        std::nth_element(from, at, copy.end());
        found.push_back(*at);
        from = at;
    }
    return found;
}

}  // namespace nj::bench
