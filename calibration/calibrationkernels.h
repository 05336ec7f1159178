#pragma once
// The per-pixel rules of dark subtraction, dark scaling and flat division
// over raw plane memory. Callers check the sizes; these only loop.
#include <cstddef>
#include <cstdint>

namespace nj::calibration {

// A double result as a pixel: truncated toward zero, limited to the int32 range.
std::int32_t truncateToPixel(double value);

// pixel = pixel - dark where dark < pixel, else 0 (a difference above the
// int32 range is limited to its largest value, so the result is never negative).
void subtractDarkPlane(std::int32_t* plane, const std::int32_t* dark, std::size_t n);

// pixel = trunc(pixel * mean / flat) where flat > 0, else 0.
void applyFlatPlane(std::int32_t* plane, const std::int32_t* flat, double mean, std::size_t n);

// value = trunc(value * factor).
void scalePlane(std::int32_t* plane, double factor, std::size_t n);

// value += amount with 32-bit wrap-around.
void offsetPlane(std::int32_t* plane, std::int32_t amount, std::size_t n);

}  // namespace nj::calibration
