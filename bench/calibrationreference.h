#pragma once
// The dark and flat rules as plain loops, built -O3 -march=native for the
// machine the benchmark runs on.
#include <cstdint>
#include <vector>

namespace nj::bench {

void referenceCalibrate(std::vector<std::int32_t>& image, const std::vector<std::int32_t>& dark,
                        const std::vector<std::int32_t>& flat, double mean);

}  // namespace nj::bench
