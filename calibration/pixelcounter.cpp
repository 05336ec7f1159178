/*
 * Finds percentile levels by bisection, with the way of counting pixels below a level passed in.
 * PixelCounter prepares a cumulative table or a sorted copy once, after which countBelow answers
 * without scanning all values. The plain version scans them at each step.
 */
#include "calibration/pixelcounter.h"

#include <algorithm>

namespace nj::calibration {

namespace {

// Ranges up to this many levels get a direct table; wider ones are sorted.
constexpr std::int64_t tableLimit = std::int64_t{1} << 22;

template <typename CountBelow>
std::int32_t bisect(std::int64_t pixels, int percent, CountBelow countBelow) {
    // The fraction is dropped: 50 pixels at 1 % give a target of 0, which no count is below, so
    // the level falls all the way to 1.
    const std::int64_t target = pixels * percent / 100;
    std::int64_t level = std::int64_t{1} << 30;
    // The start and all steps but the last are even, so the result is odd: 100 pixels of value 100
    // and 100 pixels of value 101 both give 101 at 50 %.
    for (std::int64_t step = std::int64_t{1} << 29; step > 0; step /= 2) {
        if (countBelow(level) < target) {
            level += step;
        } else {
            level -= step;
        }
    }
    return static_cast<std::int32_t>(level);
}

}  // namespace

PixelCounter::PixelCounter(const std::int32_t* values, std::size_t count)
    : size_(static_cast<std::int64_t>(count)) {
    // The defaults of 0 for min_ and -1 for max_ make countBelow return 0 for any level.
    if (count == 0) return;
    const auto [lo, hi] = std::minmax_element(values, values + count);
    min_ = *lo;
    max_ = *hi;
    const std::int64_t range = max_ - min_ + 1;
    if (range <= tableLimit && count < (std::size_t{1} << 32)) {
        below_.assign(static_cast<std::size_t>(range) + 1, 0);
        // Counts go one slot up so that the running sum leaves out the level itself: 5, 5, 7 give
        // 0 2 0 1, then 0 2 2 3, and below_[2] holds the 2 values under 7.
        for (std::size_t i = 0; i < count; ++i)
            ++below_[static_cast<std::size_t>(values[i] - min_) + 1];
        for (std::size_t i = 1; i < below_.size(); ++i) below_[i] += below_[i - 1];
    } else {
        sorted_.assign(values, values + count);
        std::sort(sorted_.begin(), sorted_.end());
    }
}

std::int64_t PixelCounter::countBelow(std::int64_t level) const {
    if (level <= min_) return 0;
    if (level > max_) return size_;
    if (!below_.empty()) return below_[static_cast<std::size_t>(level - min_)];
    return std::lower_bound(sorted_.begin(), sorted_.end(), level) - sorted_.begin();
}

std::int32_t percentileValue(const PixelCounter& counter, int percent) {
    return bisect(counter.size(), percent,
                  [&](std::int64_t level) { return counter.countBelow(level); });
}

std::int32_t percentileValuePlain(const std::int32_t* values, std::size_t count, int percent) {
    return bisect(static_cast<std::int64_t>(count), percent, [&](std::int64_t level) {
        std::int64_t below = 0;
        for (std::size_t i = 0; i < count; ++i) below += values[i] < level;
        return below;
    });
}

}  // namespace nj::calibration
