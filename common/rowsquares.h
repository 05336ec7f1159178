#pragma once
// The sum of squared differences of two rows: the inner loop of every
// template search (registration, the guide-star search).
#include <cstdint>

namespace nj::common {

// Exact: the caller makes sure every difference fits in 32 bits and the
// total in 63. Independent lane sums in fixed blocks let the compiler
// vectorise even with its cheapest cost model; integer sums do not depend
// on the order of addition. Inline, so that it takes the vector width of
// the function versions that call it.
inline std::int64_t rowSquares(const std::int32_t* __restrict a, const std::int32_t* __restrict b,
                               int n) {
    constexpr int rowBlock = 16;
    std::int64_t lanes[rowBlock] = {};
    int i = 0;
    for (; i + rowBlock <= n; i += rowBlock)
        for (int k = 0; k < rowBlock; ++k) {
            const std::int32_t d = a[i + k] - b[i + k];
            lanes[k] += static_cast<std::int64_t>(d) * d;
        }
    std::int64_t sum = 0;
    for (; i < n; ++i) {
        const std::int32_t d = a[i] - b[i];
        sum += static_cast<std::int64_t>(d) * d;
    }
    for (int k = 0; k < rowBlock; ++k) sum += lanes[k];
    return sum;
}

}  // namespace nj::common
