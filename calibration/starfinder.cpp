#include "calibration/starfinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "calibration/pixelcounter.h"
#include "calibration/reportfile.h"

namespace nj::calibration {

namespace {

constexpr int radius = 4;   // the smoothing reaches 4 pixels each way
constexpr int border = 5;   // stars are sought at least this far inside
constexpr int groups = 11;  // weights e^0 ... e^-10
// The sum of the 81 weights.
constexpr double weightSum = 14.81333004937899922;

// Pixels at squared distance d share the weight e^-(d / 3), d / 3 truncated:
// the sums of each group are exact integers, weighed in one fixed order, so
// every way of building them gives the same smoothed value.
int groupOf(int dx, int dy) {
    return (dx * dx + dy * dy) / 3;
}

const std::array<double, groups>& groupWeights() {
    static const std::array<double, groups> weights = [] {
        std::array<double, groups> w{};
        for (int g = 0; g < groups; ++g) w[g] = std::exp(-static_cast<double>(g));
        return w;
    }();
    return weights;
}

template <typename GroupSum>
std::int64_t weighed(GroupSum groupSum) {
    const auto& weights = groupWeights();
    double total = 0;
    for (int g = 0; g < groups; ++g) total += static_cast<double>(groupSum(g)) * weights[g];
    return static_cast<std::int64_t>(total / weightSum);
}

std::int64_t pixel(const imagefiles::WorkingImage& image, std::size_t index, SmoothSource source) {
    switch (source) {
        case SmoothSource::red:
            return image.planeRed[index];
        case SmoothSource::green:
            return image.planeGreen[index];
        case SmoothSource::blue:
            return image.planeBlue[index];
        case SmoothSource::luminance:
            break;
    }
    return std::int64_t{image.planeRed[index]} + image.planeGreen[index] + image.planeBlue[index];
}

// The rows and columns (inclusive) searched; empty when first > last.
struct Region {
    int x0, x1, y0, y1;
    bool empty() const { return x0 > x1 || y0 > y1; }
};

Region searchRegion(const imagefiles::WorkingImage& image,
                    const std::optional<StarWindow>& window) {
    Region r{border, image.imageWidth - 1 - border, border, image.imageHeight - 1 - border};
    if (window) {
        r.x0 = std::max(r.x0, window->x - window->halfWidth);
        r.x1 = std::min(r.x1, window->x + window->halfWidth - 1);
        r.y0 = std::max(r.y0, window->y - window->halfHeight);
        r.y1 = std::min(r.y1, window->y + window->halfHeight - 1);
    }
    return r;
}

bool usable(const imagefiles::WorkingImage& image, SmoothSource source) {
    const std::size_t n = image.pixelCount();
    if (image.planeRed.size() < n) return false;
    if (source != SmoothSource::luminance) return image.plane(static_cast<int>(source)).size() >= n;
    return image.planeGreen.size() >= n && image.planeBlue.size() >= n;
}

// The threshold walk: T from 2^30 by halving steps, up while more than the
// wanted number stand above it, down while fewer. countAbove(T) counts them.
template <typename CountAbove>
std::int64_t walkThreshold(int wanted, CountAbove countAbove, std::size_t& lastCount) {
    std::int64_t threshold = std::int64_t{1} << 30;
    for (std::int64_t step = std::int64_t{1} << 29; step > 0; step /= 2) {
        const std::size_t k = countAbove(threshold);
        lastCount = k;
        if (k > static_cast<std::size_t>(wanted)) threshold += step;
        if (k < static_cast<std::size_t>(wanted)) threshold -= step;
    }
    return threshold;
}

// The smoothing loops below are built twice, for AVX2 and for any x86-64,
// and the machine's best runs; both give the same results.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define NJ_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define NJ_VECTOR_CLONES
#endif

// The group sums are weighed into the totals in four passes over the row,
// each taking a few whole groups, in smoothedValue's order; the last pass
// divides by the sum of the weights and truncates.
using Row = const double* __restrict;

NJ_VECTOR_CLONES void weighGroups012(double* __restrict t, const double* w, Row a0, Row a1, Row a2,
                                     Row b0, Row b1, Row b2, Row b3, Row b4, Row c0, Row c1,
                                     std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        double total = 0;
        total += (a0[i] + a1[i] + a2[i]) * w[0];
        total += (b0[i] + b1[i] + b2[i] + b3[i] + b4[i]) * w[1];
        total += (c0[i] + c1[i]) * w[2];
        t[i] = total;
    }
}

NJ_VECTOR_CLONES void weighGroups34(double* __restrict t, const double* w, Row a0, Row a1, Row a2,
                                    Row a3, Row a4, Row b0, Row b1, Row b2, Row b3, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        double total = t[i];
        total += (a0[i] + a1[i] + a2[i] + a3[i] + a4[i]) * w[3];
        total += (b0[i] + b1[i] + b2[i] + b3[i]) * w[4];
        t[i] = total;
    }
}

NJ_VECTOR_CLONES void weighGroups56(double* __restrict t, const double* w, Row a0, Row a1, Row a2,
                                    Row a3, Row a4, Row b0, Row b1, Row b2, Row b3, Row b4, Row b5,
                                    std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        double total = t[i];
        total += (a0[i] + a1[i] + a2[i] + a3[i] + a4[i]) * w[5];
        total += (b0[i] + b1[i] + b2[i] + b3[i] + b4[i] + b5[i]) * w[6];
        t[i] = total;
    }
}

// Groups 7 and 9 hold no pixels and add nothing.
NJ_VECTOR_CLONES void weighGroups8And10(double* __restrict t, const double* w, Row a0, Row a1,
                                        Row a2, Row a3, Row b0, Row b1, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        double total = t[i];
        total += (a0[i] + a1[i] + a2[i] + a3[i]) * w[8];
        total += (b0[i] + b1[i]) * w[10];
        // Whole numbers kept as doubles (exact far beyond any sum of
        // pixels), so that comparing them stays in vector registers.
        t[i] = std::trunc(total / weightSum);
    }
}

// l points at the first output column and reaches 4 values either side.
NJ_VECTOR_CLONES void horizontalBands(const double* __restrict l, double* __restrict near,
                                      double* __restrict two, double* __restrict three,
                                      double* __restrict four, std::size_t n) {
    // A signed index: l[i - 1] at i = 0 is one before l, not l + SIZE_MAX.
    const auto count = static_cast<std::ptrdiff_t>(n);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        near[i] = l[i - 1] + l[i] + l[i + 1];
        two[i] = l[i - 2] + l[i + 2];
        three[i] = l[i - 3] + l[i + 3];
        four[i] = l[i - 4] + l[i + 4];
    }
}

NJ_VECTOR_CLONES void luminanceLine(const std::int32_t* __restrict r,
                                    const std::int32_t* __restrict g,
                                    const std::int32_t* __restrict b, double* __restrict out,
                                    std::size_t n) {
    // Whole numbers: the double sum is exact.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<double>(r[i]) + static_cast<double>(g[i]) + static_cast<double>(b[i]);
}

// Smoothed values row after row over columns [first, first + count).
// A pixel's weight group depends only on which of the bands |d| <= 1, 2, 3
// and 4 its horizontal and vertical offsets fall in, so each source row is
// summed once into its four horizontal bands, and the group sums of an
// output row are vertical band sums of those. The sums are whole numbers
// far below 2^53, so adding them as doubles is exact, and they are weighed
// in the same order as smoothedValue weighs them: the results are the same.
class RowSmoother {
  public:
    RowSmoother(const imagefiles::WorkingImage& image, SmoothSource source, int first, int count)
        : image_(image),
          source_(source),
          first_(first),
          count_(count),
          line_(static_cast<std::size_t>(count + 2 * radius)),
          bands_(static_cast<std::size_t>(rowsKept) * bandCount * count) {}

    // Rows must come in increasing order, each one after the one before.
    void smooth(int y, double* out) {
        for (int row = std::max(y - radius, nextRow_); row <= y + radius; ++row) sumBands(row);
        nextRow_ = y + radius + 1;
        // b(dy, h): the row y + dy summed over the columns of band h.
        const auto b = [&](int dy, int h) -> const double* { return bandsOf(y + dy, h); };
        // Each group of weights sums the pixels of some pairs of a vertical
        // and a horizontal band.
        const std::size_t n = static_cast<std::size_t>(count_);
        const double* w = groupWeights().data();
        weighGroups012(out, w, b(-1, 0), b(0, 0), b(1, 0), b(-1, 1), b(0, 1), b(1, 1), b(-2, 0),
                       b(2, 0), b(-2, 1), b(2, 1), n);
        weighGroups34(out, w, b(-1, 2), b(0, 2), b(1, 2), b(-3, 0), b(3, 0), b(-2, 2), b(2, 2),
                      b(-3, 1), b(3, 1), n);
        weighGroups56(out, w, b(-1, 3), b(0, 3), b(1, 3), b(-4, 0), b(4, 0), b(-2, 3), b(2, 3),
                      b(-4, 1), b(4, 1), b(-3, 2), b(3, 2), n);
        weighGroups8And10(out, w, b(-3, 3), b(3, 3), b(-4, 2), b(4, 2), b(-4, 3), b(4, 3), n);
    }

  private:
    static constexpr int rowsKept = 2 * radius + 1;
    static constexpr int bandCount = 4;  // |d| <= 1, 2, 3, 4

    double* bandsOf(int row, int h) {
        const int slot = ((row % rowsKept) + rowsKept) % rowsKept;
        return bands_.data() + (static_cast<std::size_t>(slot) * bandCount + h) * count_;
    }

    void sumBands(int row) {
        fillLine(static_cast<std::size_t>(row) * image_.imageWidth + first_ - radius);
        horizontalBands(line_.data() + radius, bandsOf(row, 0), bandsOf(row, 1), bandsOf(row, 2),
                        bandsOf(row, 3), static_cast<std::size_t>(count_));
    }

    // The source values from index start on, one plane or the three summed.
    void fillLine(std::size_t start) {
        double* out = line_.data();
        const std::size_t n = line_.size();
        if (source_ == SmoothSource::luminance) {
            const std::int32_t* r = image_.planeRed.data() + start;
            const std::int32_t* g = image_.planeGreen.data() + start;
            const std::int32_t* b = image_.planeBlue.data() + start;
            luminanceLine(r, g, b, out, n);
        } else {
            const std::int32_t* p = image_.plane(static_cast<int>(source_)).data() + start;
            for (std::size_t i = 0; i < n; ++i) out[i] = p[i];
        }
    }

    const imagefiles::WorkingImage& image_;
    SmoothSource source_;
    int first_, count_;
    int nextRow_ = std::numeric_limits<int>::min();
    std::vector<double> line_, bands_;
};

// isPeak[i]: whether row[i] stands above all eight neighbours; the rows
// reach one value further on either side.
NJ_VECTOR_CLONES void markPeaks(const double* __restrict above, const double* __restrict row,
                                const double* __restrict below, std::uint8_t* __restrict isPeak,
                                std::size_t n) {
    const auto count = static_cast<std::ptrdiff_t>(n);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double v = row[i];
        isPeak[i] = (v > row[i - 1]) & (v > row[i + 1]) & (v > above[i - 1]) & (v > above[i]) &
                    (v > above[i + 1]) & (v > below[i - 1]) & (v > below[i]) & (v > below[i + 1]);
    }
}

bool strictPeak(const std::int64_t* above, const std::int64_t* row, const std::int64_t* below,
                int i) {
    const std::int64_t v = row[i];
    return v > row[i - 1] && v > row[i + 1] && v > above[i - 1] && v > above[i] &&
           v > above[i + 1] && v > below[i - 1] && v > below[i] && v > below[i + 1];
}

}  // namespace

std::int64_t smoothedValue(const imagefiles::WorkingImage& image, int x, int y,
                           SmoothSource source) {
    std::array<std::int64_t, groups> sums{};
    const std::size_t width = static_cast<std::size_t>(image.imageWidth);
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            sums[groupOf(dx, dy)] +=
                pixel(image, static_cast<std::size_t>(y + dy) * width + (x + dx), source);
        }
    }
    return weighed([&](int g) { return sums[g]; });
}

SmoothSource starSource(const imagefiles::WorkingImage& image) {
    return image.colourImages ? SmoothSource::luminance : SmoothSource::red;
}

StarSearch searchStars(const imagefiles::WorkingImage& image, int wanted,
                       const std::optional<StarWindow>& window) {
    StarSearch result;
    const Region r = searchRegion(image, window);
    const SmoothSource source = starSource(image);
    if (r.empty() || !usable(image, source)) return result;

    // Every strict peak of the region, found in one pass over three
    // smoothed rows at a time; the threshold walk then only counts them.
    const int columns = r.x1 - r.x0 + 3;
    RowSmoother smoother(image, source, r.x0 - 1, columns);
    std::vector<double> rows(static_cast<std::size_t>(3) * columns);
    auto rowOf = [&](int y) {
        return rows.data() + static_cast<std::size_t>((y + 3) % 3) * columns;
    };
    smoother.smooth(r.y0 - 1, rowOf(r.y0 - 1));
    smoother.smooth(r.y0, rowOf(r.y0));
    std::vector<Star> peaks;
    // No two strict peaks touch, so a noisy sky holds about one in ten.
    peaks.reserve(static_cast<std::size_t>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) / 8);
    std::vector<std::uint8_t> isPeak(static_cast<std::size_t>(columns), 0);
    const std::size_t inner = static_cast<std::size_t>(columns - 2);
    for (int y = r.y0; y <= r.y1; ++y) {
        smoother.smooth(y + 1, rowOf(y + 1));
        const double* row = rowOf(y);
        markPeaks(rowOf(y - 1) + 1, row + 1, rowOf(y + 1) + 1, isPeak.data(), inner);
        for (std::size_t i = 0; i < inner; ++i) {
            if (isPeak[i])
                peaks.push_back(
                    {r.x0 + static_cast<int>(i), y, static_cast<std::int64_t>(row[i + 1])});
        }
    }
    std::vector<std::int64_t> values(peaks.size());
    std::transform(peaks.begin(), peaks.end(), values.begin(),
                   [](const Star& s) { return s.value; });
    std::sort(values.begin(), values.end());
    const std::int64_t threshold = walkThreshold(
        wanted,
        [&](std::int64_t t) {
            return static_cast<std::size_t>(values.end() -
                                            std::upper_bound(values.begin(), values.end(), t));
        },
        result.markerRoom);
    std::copy_if(peaks.begin(), peaks.end(), std::back_inserter(result.stars),
                 [&](const Star& s) { return s.value > threshold; });
    return result;
}

StarSearch searchStarsPlain(const imagefiles::WorkingImage& image, int wanted,
                            const std::optional<StarWindow>& window) {
    StarSearch result;
    const Region r = searchRegion(image, window);
    const SmoothSource source = starSource(image);
    if (r.empty() || !usable(image, source)) return result;
    const int w = image.imageWidth;
    std::vector<std::int64_t> smoothed(image.pixelCount(), 0);
    for (int y = radius; y < image.imageHeight - radius; ++y) {
        for (int x = radius; x < w - radius; ++x) {
            smoothed[static_cast<std::size_t>(y) * w + x] = smoothedValue(image, x, y, source);
        }
    }
    auto isStar = [&](int x, int y, std::int64_t t) {
        const std::int64_t* row = smoothed.data() + static_cast<std::size_t>(y) * w;
        return row[x] > t && strictPeak(row - w, row, row + w, x);
    };
    auto countAbove = [&](std::int64_t t) {
        std::size_t k = 0;
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) k += isStar(x, y, t);
        }
        return k;
    };
    const std::int64_t threshold = walkThreshold(wanted, countAbove, result.markerRoom);
    for (int y = r.y0; y <= r.y1; ++y) {
        for (int x = r.x0; x <= r.x1; ++x) {
            if (isStar(x, y, threshold)) {
                result.stars.push_back({x, y, smoothed[static_cast<std::size_t>(y) * w + x]});
            }
        }
    }
    return result;
}

std::string starFileText(const imagefiles::WorkingImage& image, const StarSearch& search,
                         const std::string& lastFileText) {
    std::string out;
    if (!lastFileText.empty()) out += lastFileText + "\n";
    const std::size_t pixels = image.pixelCount();
    auto median = [&](const imagefiles::Plane& plane) {
        return percentileValue(PixelCounter(plane.data(), std::min(pixels, plane.size())), 50);
    };
    char line[200];
    if (image.colourImages) {
        std::snprintf(line, sizeof line, "%d percentile red %6d  green %6d  blue %6d \n", 50,
                      median(image.planeRed), median(image.planeGreen), median(image.planeBlue));
    } else {
        std::snprintf(line, sizeof line, "%d percentile %6d \n", 50, median(image.planeRed));
    }
    out += line;
    for (const Star& s : search.stars) {
        if (image.colourImages) {
            std::snprintf(
                line, sizeof line, "x %d; y %d; zl %lld; zr %lld; zg %lld; zb %lld\n", s.x, s.y,
                static_cast<long long>(s.value),
                static_cast<long long>(smoothedValue(image, s.x, s.y, SmoothSource::red)),
                static_cast<long long>(smoothedValue(image, s.x, s.y, SmoothSource::green)),
                static_cast<long long>(smoothedValue(image, s.x, s.y, SmoothSource::blue)));
        } else {
            std::snprintf(line, sizeof line, "x %d; y %d; z %lld\n", s.x, s.y,
                          static_cast<long long>(s.value));
        }
        out += line;
    }
    return out;
}

StarReport findStars(const imagefiles::WorkingImage& image, int wanted,
                     const std::optional<StarWindow>& window, const std::string& lastFileText,
                     const std::string& path, bool append) {
    StarReport report;
    report.search = searchStars(image, wanted, window);
    report.written =
        writeReportFile(path, starFileText(image, report.search, lastFileText), append);
    return report;
}

}  // namespace nj::calibration
