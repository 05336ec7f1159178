/*
 * Brings the odd and even rows of planeRed to a common brightness in two ways. matchFieldsCs
 * compares both fields on a column strip and multiplies the darker one by a ratio of exposure
 * times. matchFieldsBmes gets a cubic from fitOddToEvenRows, which builds normal equations for
 * solve, and rewrites odd rows through it. Both work in place, so in matchFields the fit sees rows
 * that are already scaled.
 */
#include "calibration/fieldmatching.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace nj::calibration {

namespace {

bool holdsPlane(const imagefiles::WorkingImage& image) {
    return image.imageWidth > 0 && image.imageHeight > 0 &&
           image.planeRed.size() >= image.pixelCount();
}

using Matrix = std::array<std::array<double, 4>, 4>;
using Vector = std::array<double, 4>;

// Gaussian elimination with row pivoting. A pivot that is rounding noise
// beside its column's own scale means the samples fix fewer than four
// coefficients (fewer than four distinct values).
std::optional<Vector> solve(Matrix m, Vector b) {
    // The diagonal is saved before elimination shrinks it, so that the pivot test compares each
    // column with its starting size.
    Vector scale{};
    for (int c = 0; c < 4; ++c) scale[c] = std::abs(m[c][c]);
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        // The negated comparison also rejects a NaN pivot, and 0 against a scale of 0.
        if (!(std::abs(m[pivot][c]) > 1e-9 * scale[c])) return std::nullopt;
        std::swap(m[c], m[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < 4; ++r) {
            const double factor = m[r][c] / m[c][c];
            for (int k = c; k < 4; ++k) m[r][k] -= factor * m[c][k];
            b[r] -= factor * b[c];
        }
    }
    Vector a{};
    for (int r = 3; r >= 0; --r) {
        double sum = b[r];
        for (int k = r + 1; k < 4; ++k) sum -= m[r][k] * a[k];
        a[r] = sum / m[r][r];
        if (!std::isfinite(a[r])) return std::nullopt;
    }
    return a;
}

}  // namespace

void matchFieldsCs(imagefiles::WorkingImage& image) {
    if (!holdsPlane(image)) return;
    const int width = image.imageWidth;
    const int height = image.imageHeight;
    imagefiles::Plane& plane = image.planeRed;
    double oddSum = 0.0;
    double evenSum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = width / 5; x < width / 4; ++x)
            (y % 2 ? oddSum : evenSum) += plane[static_cast<std::size_t>(y) * width + x];

    const double t2 = image.meta.twainExposureTimes[1];
    const double t3 = image.meta.twainExposureTimes[2];
    // Times of 101 and 201 give 200 / 100 = 2, so 300 becomes 600 and 400 is cut from 800 to 765.
    // A t2 of 1 or less gives factor 1, which avoids a division by zero but still applies the 765
    // limit.
    const double factor = t2 - 1.0 > 0.0 ? (t3 - 1.0) / (t2 - 1.0) : 1.0;
    // A tie picks the even rows. So does an empty strip, where both sums stay 0, as with a width
    // of 5 (from column 1 up to but not including 1).
    const int firstRow = evenSum > oddSum ? 1 : 0;
    for (int y = firstRow; y < height; y += 2) {
        std::int32_t* row = plane.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const double scaled = std::trunc(row[x] * factor);
            row[x] = static_cast<std::int32_t>(
                std::clamp(scaled, double{std::numeric_limits<std::int32_t>::min()},
                           double{videoFrameMaximum}));
        }
    }
}

std::optional<std::array<double, 4>> fitOddToEvenRows(const imagefiles::Plane& plane, int width,
                                                      int height) {
    struct Sample {
        double x, y;
    };
    std::vector<Sample> samples;
    const auto at = [&](int r, int k) {
        return static_cast<std::int64_t>(plane[static_cast<std::size_t>(r) * width + k]);
    };
    // Pairs stay clear of the border: a height of 10 gives r = 2 and 4, so odd rows 3 and 5 are
    // sampled. Fewer than 7 rows or 5 columns give no samples. The pixel sum is 64-bit and cannot
    // overflow, and its half drops any fraction.
    for (int r = 2; r < height - 4; r += 2)
        for (int k = 2; k <= width - 3; ++k)
            samples.push_back({static_cast<double>(at(r + 1, k)),
                               static_cast<double>((at(r, k) + at(r + 2, k)) / 2)});
    if (samples.empty()) return std::nullopt;

    // The powers of raw pixel values span seventeen orders of magnitude, which
    // leaves the normal equations too ill-conditioned to tell a true fit from
    // a degenerate one. The same cubic is fitted in u = (x - centre) / spread
    // and turned back into powers of x.
    double low = samples[0].x;
    double high = low;
    for (const Sample& s : samples) {
        low = std::min(low, s.x);
        high = std::max(high, s.x);
    }
    const double centre = (low + high) / 2;
    // Values from 100 to 500 give centre 300 and spread 200, so u runs from -1 to 1. If all values
    // are equal, 1.0 avoids a division by zero; every u is then 0 and solve rejects the fit.
    const double spread = high > low ? (high - low) / 2 : 1.0;
    Matrix m{};
    Vector b{};
    for (const Sample& s : samples) {
        double powers[7] = {1.0};
        for (int p = 1; p < 7; ++p) powers[p] = powers[p - 1] * ((s.x - centre) / spread);
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) m[j][k] += powers[j + k];
            b[j] += powers[j] * s.y;
        }
    }
    const std::optional<Vector> inU = solve(m, b);
    if (!inU) return std::nullopt;
    // sum_j c_j ((x - centre) / spread)^j expanded by the binomial theorem.
    static constexpr double binomial[4][4] = {
        {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    Vector a{};
    // For j = 2 with centre 300 and spread 200 the term is c_2 (x^2 - 600 x + 90000) / 40000,
    // shared out over a[2], a[1] and a[0].
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i <= j; ++i)
            a[i] += (*inU)[j] * binomial[j][i] * std::pow(-centre, j - i) / std::pow(spread, j);
    return a;
}

void matchFieldsBmes(imagefiles::WorkingImage& image) {
    if (!holdsPlane(image)) return;
    const int width = image.imageWidth;
    const int height = image.imageHeight;
    const std::optional<Vector> a = fitOddToEvenRows(image.planeRed, width, height);
    if (!a) return;
    // With an even height the last row is odd but has no row below it, so it is left out: height
    // 10 maps rows 1 to 7.
    for (int r = 1; r < height - 1; r += 2) {
        std::int32_t* row = image.planeRed.data() + static_cast<std::size_t>(r) * width;
        for (int k = 0; k < width; ++k) {
            const double x = row[k];
            double v = (*a)[0] + x * ((*a)[1] + x * ((*a)[2] + x * (*a)[3]));
            if (v > videoFrameMaximum) v = videoFrameMaximum;
            if (!(v >= 0.0)) v = 0.0;  // below zero, or not a number
            row[k] = static_cast<std::int32_t>(v);
        }
    }
}

void matchFields(imagefiles::WorkingImage& image) {
    if (image.colourImages) return;
    matchFieldsCs(image);
    matchFieldsBmes(image);
}

}  // namespace nj::calibration
