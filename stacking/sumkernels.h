#pragma once
// Adding one image into a 32-bit sum at a whole-pixel shift. Sums that
// would leave the int32 range stay at its limit instead of wrapping round.
#include <cstddef>
#include <cstdint>

namespace nj::stacking {

// Adds source pixel (x, y) into sum element (x + shiftX, y - shiftY) for
// every target inside the width x height plane; returns how many sums
// stopped at the int32 limit.
std::size_t addShiftedPlane(std::int32_t* sum, const std::int32_t* source, int width, int height,
                            int shiftX, int shiftY);

// The same with each value first multiplied by factor and truncated toward zero.
std::size_t addScaledShiftedPlane(std::int32_t* sum, const std::int32_t* source, int width,
                                  int height, int shiftX, int shiftY, double factor);

}  // namespace nj::stacking
