#pragma once
// Percentile values of a plane by the bisection the histogram report is
// defined by. Every step of that bisection asks how many pixels lie below a
// level; a PixelCounter answers that from a table built in one pass instead
// of walking the whole plane again for each of its thirty steps.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nj::calibration {

class PixelCounter {
  public:
    PixelCounter(const std::int32_t* values, std::size_t count);

    // Number of values strictly below level.
    std::int64_t countBelow(std::int64_t level) const;
    std::int64_t size() const { return size_; }

  private:
    std::int64_t size_ = 0;
    std::int64_t min_ = 0;
    std::int64_t max_ = -1;
    // Narrow ranges: below_[i] = values under min_ + i. Otherwise the values sorted.
    std::vector<std::uint32_t> below_;
    std::vector<std::int32_t> sorted_;
};

// The level L with about percent % of the pixels below it: L starts at 2^30
// and moves by 2^29, 2^28 ... 1, up while fewer than
// trunc(pixels * percent / 100) pixels lie below it, down otherwise.
// Always between 1 and 2^31 - 1.
std::int32_t percentileValue(const PixelCounter& counter, int percent);

// The same walk done literally, thirty passes over the plane: the reference
// the counter is checked and measured against.
std::int32_t percentileValuePlain(const std::int32_t* values, std::size_t count, int percent);

}  // namespace nj::calibration
