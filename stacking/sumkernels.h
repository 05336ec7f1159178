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

// The same for the sum rows targetFirst .. targetEnd - 1 alone, for adding
// one band of rows at a time. The source rows these need:
struct SourceRows {
    int first;
    int count;  // 0 when no source pixel lands in those rows
};
SourceRows sourceRowsFor(int width, int height, int shiftX, int shiftY, int targetFirst,
                         int targetEnd);
// sourceRows holds those source rows, the first of them being sourceFirst.
// withinLimit: the caller knows that no sum can leave the int32 range (the
// test is then left out).
std::size_t addShiftedRows(std::int32_t* sum, const std::int32_t* sourceRows, int sourceFirst,
                           int width, int height, int shiftX, int shiftY, int targetFirst,
                           int targetEnd, bool withinLimit = false);

}  // namespace nj::stacking
