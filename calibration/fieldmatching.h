#pragma once
// Evens out the two fields of an interlaced frame whose odd and even rows
// were exposed differently (the high-resolution long-exposure mode): by the
// ratio of the measured exposure times, or by a cubic fitted from odd-row
// values to the mean of the even rows around them. Works on planeRed only.
#include <array>
#include <optional>

#include "imagefiles/workingimage.h"

namespace nj::calibration {

// The brightest pixel of one monochrome video frame (three 8-bit channels).
inline constexpr int videoFrameMaximum = 765;

// Scales the fainter field (judged on the column strip from a fifth to a
// quarter of the width) by (t3 - 1) / (t2 - 1) of the measured exposure
// times, or by 1 without them; scaled values above 765 become 765.
void matchFieldsCs(imagefiles::WorkingImage& image);

// a0 + a1 x + a2 x^2 + a3 x^3 fitted by least squares to the pairs
// (odd-row pixel, mean of the even-row pixels above and below it). Empty
// when the samples cannot fix four coefficients (too few or too alike).
std::optional<std::array<double, 4>> fitOddToEvenRows(const imagefiles::Plane& plane, int width,
                                                      int height);

// Maps every odd row (but the last row of the image) through the fitted
// cubic, limited to 0..765. Without a fit nothing changes.
void matchFieldsBmes(imagefiles::WorkingImage& image);

// What a capture applies after each frame: the two methods in turn on a
// monochrome image; a colour image is left alone.
void matchFields(imagefiles::WorkingImage& image);

}  // namespace nj::calibration
