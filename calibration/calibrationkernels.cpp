#include "calibration/calibrationkernels.h"

#include <algorithm>

#include "common/vectorversions.h"

namespace nj::calibration {

namespace {

// Loops run in fixed blocks so that the compiler vectorises them even with
// its cheapest cost model; the remainder goes through the same rule.
constexpr std::size_t block = 8;

constexpr double pixelMax = 2147483647.0;
constexpr double pixelMin = -2147483648.0;

inline std::int32_t toPixel(double value) {
    // Limited first: converting an out-of-range double is undefined.
    value = std::min(value, pixelMax);
    value = std::max(value, pixelMin);
    return static_cast<std::int32_t>(value);
}

inline std::int32_t darkRule(std::int32_t pixel, std::int32_t dark) {
    // Exact in unsigned arithmetic whenever dark < pixel.
    std::uint32_t difference = static_cast<std::uint32_t>(pixel) - static_cast<std::uint32_t>(dark);
    difference = std::min<std::uint32_t>(difference, 0x7fffffffu);
    return dark < pixel ? static_cast<std::int32_t>(difference) : 0;
}

inline std::int32_t flatRule(std::int32_t pixel, std::int32_t flat, double mean) {
    // Branch-free so the loop vectorises; the divisor of a blanked pixel is a dummy.
    const std::int32_t divisor = flat > 0 ? flat : 1;
    const std::int32_t scaled =
        toPixel(static_cast<double>(pixel) * mean / static_cast<double>(divisor));
    return flat > 0 ? scaled : 0;
}

inline std::int32_t scaleRule(std::int32_t value, double factor) {
    return toPixel(static_cast<double>(value) * factor);
}

inline std::int32_t offsetRule(std::int32_t value, std::int32_t amount) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                     static_cast<std::uint32_t>(amount));
}

}  // namespace

std::int32_t truncateToPixel(double value) {
    if (value != value) return 0;  // NaN
    return toPixel(value);
}

NJ_WIDE_VERSIONS void subtractDarkPlane(std::int32_t* __restrict plane,
                                        const std::int32_t* __restrict dark, std::size_t n) {
    std::size_t i = 0;
    for (; i + block <= n; i += block)
        for (std::size_t k = 0; k < block; ++k) plane[i + k] = darkRule(plane[i + k], dark[i + k]);
    for (; i < n; ++i) plane[i] = darkRule(plane[i], dark[i]);
}

NJ_WIDE_VERSIONS void applyFlatPlane(std::int32_t* __restrict plane,
                                     const std::int32_t* __restrict flat, double mean,
                                     std::size_t n) {
    std::size_t i = 0;
    for (; i + block <= n; i += block)
        for (std::size_t k = 0; k < block; ++k)
            plane[i + k] = flatRule(plane[i + k], flat[i + k], mean);
    for (; i < n; ++i) plane[i] = flatRule(plane[i], flat[i], mean);
}

void scalePlane(std::int32_t* __restrict plane, double factor, std::size_t n) {
    if (factor != factor) factor = 0;  // NaN would convert to nonsense
    std::size_t i = 0;
    for (; i + block <= n; i += block)
        for (std::size_t k = 0; k < block; ++k) plane[i + k] = scaleRule(plane[i + k], factor);
    for (; i < n; ++i) plane[i] = scaleRule(plane[i], factor);
}

void offsetPlane(std::int32_t* __restrict plane, std::int32_t amount, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) plane[i] = offsetRule(plane[i], amount);
}

}  // namespace nj::calibration
