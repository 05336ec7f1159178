#pragma once
// The analysis rules written directly, built -O3 -march=native for the
// machine the benchmark runs on: the star search as a 9 x 9 smoothing of
// every pixel, a local-maximum test and the threshold walk over the sorted
// maxima; the percentile table as std::nth_element for each rank in turn.
#include <cstdint>
#include <vector>

namespace nj::bench {

struct ReferenceStar {
    int x, y;
    std::int64_t value;
};

// The stars of a colour image (the three planes summed) less a 5-pixel
// border, top row first; markerRoom gets the count of the walk's last step.
std::vector<ReferenceStar> referenceStars(const std::int32_t* red, const std::int32_t* green,
                                          const std::int32_t* blue, int width, int height,
                                          int wanted, std::size_t& markerRoom);

// The values of the given ranks (ascending) of one plane.
std::vector<std::int32_t> referenceRanks(const std::int32_t* plane, std::size_t count,
                                         const std::vector<std::size_t>& ranks);

}  // namespace nj::bench
