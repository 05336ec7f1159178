#include "app/view/displaylevels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "calibration/darkframe.h"

namespace nj::app {

namespace {

constexpr std::int64_t walkStart = std::int64_t{1} << 30;
constexpr std::int64_t walkFirstStep = std::int64_t{1} << 29;
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t saturate(std::int64_t v) {
    // One rarely taken branch: this runs for every pixel of the search.
    if (v != static_cast<std::int32_t>(v)) [[unlikely]]
        return v < 0 ? int32Min : int32Max;
    return static_cast<std::int32_t>(v);
}

// The walk of the percentile search; raise(level) is "fewer than n values
// lie below level".
template <class Raise>
std::int32_t walkLevel(Raise raise) {
    std::int64_t level = walkStart;
    for (std::int64_t step = walkFirstStep; step > 0; step /= 2)
        level += raise(level) ? step : -step;
    return static_cast<std::int32_t>(level);
}

// Keys that sort like the signed values. Every level the walk tests lies
// within 2 ... 2^31 - 2, so cutting a 64-bit difference to 32 bits never
// changes which side of a level it falls on.
template <bool withDark, class Visit>
void forEachKey(const DisplayValues& values, Visit&& visit) {
    const std::int32_t* image = values.image;
    const std::int32_t* dark = values.dark;
    const std::size_t n = values.count;
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t v;
        if constexpr (withDark) {
            v = saturate(std::int64_t{image[i]} - dark[i]);
        } else {
            v = image[i];
        }
        visit(static_cast<std::uint32_t>(v) ^ 0x80000000u);
    }
}

using Histogram = std::vector<std::uint32_t>;
constexpr std::size_t radixBins = 1u << 16;

// The bin holding the value of a 1-based rank, and the rank within that bin.
std::pair<std::uint32_t, std::uint64_t> locate(const Histogram& histogram, std::uint64_t rank) {
    std::uint64_t below = 0;
    for (std::uint32_t bin = 0; bin < histogram.size(); ++bin) {
        if (below + histogram[bin] >= rank) return {bin, rank - below};
        below += histogram[bin];
    }
    return {static_cast<std::uint32_t>(histogram.size() - 1), 1};  // not reached for a valid rank
}

// The values of two 1-based ranks (each within 1 ... count): the high 16 bits
// of the keys in one pass, the low 16 bits within the chosen bins in a second.
template <bool withDark>
std::array<std::int32_t, 2> selectRanks(const DisplayValues& values,
                                        std::array<std::uint64_t, 2> ranks) {
    // Raw pointers in the loops: checked indexing would double their cost.
    Histogram high(radixBins, 0);
    std::uint32_t* highCounts = high.data();
    forEachKey<withDark>(values, [&](std::uint32_t key) { ++highCounts[key >> 16]; });

    std::array<std::pair<std::uint32_t, std::uint64_t>, 2> where{locate(high, ranks[0]),
                                                                 locate(high, ranks[1])};
    const std::uint32_t binA = where[0].first;
    const std::uint32_t binB = where[1].first;
    Histogram lowA(radixBins, 0);
    Histogram lowB;
    std::uint32_t* lowACounts = lowA.data();
    if (binA == binB) {
        forEachKey<withDark>(values, [&](std::uint32_t key) {
            if ((key >> 16) == binA) ++lowACounts[key & 0xFFFFu];
        });
    } else {
        lowB.assign(radixBins, 0);
        std::uint32_t* lowBCounts = lowB.data();
        forEachKey<withDark>(values, [&](std::uint32_t key) {
            const std::uint32_t bin = key >> 16;
            if (bin == binA) {
                ++lowACounts[key & 0xFFFFu];
            } else if (bin == binB) {
                ++lowBCounts[key & 0xFFFFu];
            }
        });
    }
    const Histogram& lowOfB = binA == binB ? lowA : lowB;
    const std::uint32_t keyA = (binA << 16) | locate(lowA, where[0].second).first;
    const std::uint32_t keyB = (binB << 16) | locate(lowOfB, where[1].second).first;
    return {static_cast<std::int32_t>(keyA ^ 0x80000000u),
            static_cast<std::int32_t>(keyB ^ 0x80000000u)};
}

std::uint32_t keyOf(std::int64_t v) {
    return static_cast<std::uint32_t>(saturate(v)) ^ 0x80000000u;
}

// Where a window of radixBins consecutive keys probably holds both ranks,
// judged from a sample of 64 runs of 256 pixels spread over the image (runs,
// so the sample reads few cache lines). Nothing when the ranks look too far
// apart. The window is only a guess; selectInWindow checks it.
std::optional<std::uint32_t> predictWindow(const DisplayValues& values,
                                           std::array<std::uint64_t, 2> ranks) {
    constexpr std::size_t runs = 64;
    constexpr std::size_t runLength = 256;
    const std::size_t n = values.count;
    std::vector<std::uint32_t> sample;
    sample.reserve(runs * runLength);
    for (std::size_t r = 0; r < runs; ++r) {
        const std::size_t first = r * (n - runLength) / (runs - 1);
        for (std::size_t i = first; i < first + runLength; ++i)
            sample.push_back(keyOf(values.at(i)));
    }
    std::sort(sample.begin(), sample.end());
    const double m = static_cast<double>(sample.size());
    std::uint32_t low = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t high = 0;
    for (std::uint64_t rank : ranks) {
        const double q = static_cast<double>(rank) / static_cast<double>(n);
        const double margin = 4 * std::sqrt(m * q * (1 - q)) + 64;
        const auto at = [&](double position) {
            return sample[static_cast<std::size_t>(std::clamp(position, 0.0, m - 1))];
        };
        low = std::min(low, at(q * m - margin));
        high = std::max(high, at(q * m + margin));
    }
    if (high - low >= radixBins) return std::nullopt;
    const std::uint32_t slack = static_cast<std::uint32_t>(radixBins - 1 - (high - low)) / 2;
    const std::uint32_t lastStart = std::numeric_limits<std::uint32_t>::max() - (radixBins - 1);
    return std::min(low >= slack ? low - slack : 0u, lastStart);
}

// Both ranks in one pass when the window holds them: every key of the window
// counted on its own, the keys below it in one counter.
template <bool withDark>
std::optional<std::array<std::int32_t, 2>> selectInWindow(const DisplayValues& values,
                                                          std::array<std::uint64_t, 2> ranks,
                                                          std::uint32_t start) {
    Histogram window(radixBins, 0);
    std::uint32_t* counts = window.data();
    std::uint64_t below = 0;
    forEachKey<withDark>(values, [&](std::uint32_t key) {
        const std::uint32_t offset = key - start;
        if (offset < radixBins) {
            ++counts[offset];
        } else {
            below += key < start;
        }
    });
    std::uint64_t inside = 0;
    for (std::uint32_t count : window) inside += count;
    std::array<std::int32_t, 2> found{};
    for (int r = 0; r < 2; ++r) {
        if (ranks[r] <= below || ranks[r] > below + inside) return std::nullopt;
        const std::uint32_t key = start + locate(window, ranks[r] - below).first;
        found[r] = static_cast<std::int32_t>(key ^ 0x80000000u);
    }
    return found;
}

// The values of two ranks of a large image: one pass when the sample's
// window holds them, otherwise (or when the guess was wrong) the radix select.
template <bool withDark>
std::array<std::int32_t, 2> selectRanksLarge(const DisplayValues& values,
                                             std::array<std::uint64_t, 2> ranks) {
    if (const auto start = predictWindow(values, ranks))
        if (const auto found = selectInWindow<withDark>(values, ranks, *start)) return *found;
    return selectRanks<withDark>(values, ranks);
}

// The same for a small image: a copy and a partial sort cost less than
// clearing the radix histograms.
constexpr std::size_t directSelectLimit = radixBins;

std::array<std::int32_t, 2> selectRanksDirect(const DisplayValues& values,
                                              std::array<std::uint64_t, 2> ranks) {
    std::vector<std::int32_t> copy(values.count);
    for (std::size_t i = 0; i < values.count; ++i) copy[i] = saturate(values.at(i));
    std::array<std::int32_t, 2> found{};
    for (int r = 0; r < 2; ++r) {
        const auto nth = copy.begin() + static_cast<std::ptrdiff_t>(ranks[r] - 1);
        std::nth_element(copy.begin(), nth, copy.end());
        found[r] = *nth;
    }
    return found;
}

// How the walk decides for one target count n over `count` values: never
// raise (n <= 0), always raise (n > count), or raise while level <= the
// n-th smallest value.
struct Target {
    std::int64_t n = 0;
    std::int32_t nthValue = 0;

    bool needsValue(std::size_t count) const {
        return n > 0 && static_cast<std::uint64_t>(n) <= count;
    }
    std::int32_t level(std::size_t count) const {
        return walkLevel([&](std::int64_t level) {
            if (n <= 0) return false;
            if (static_cast<std::uint64_t>(n) > count) return true;
            return level <= nthValue;
        });
    }
};

}  // namespace

DisplayValues displayValues(const imagefiles::WorkingImage& image,
                            const calibration::CalibrationState& calibration, int channel) {
    const imagefiles::Plane& plane = image.plane(channel);
    const std::size_t n = image.pixelCount();
    if (image.imageWidth <= 0 || image.imageHeight <= 0 || plane.size() < n) return {};
    const imagefiles::Plane* dark = calibration::displayDarkPlane(image, calibration, channel);
    return {plane.data(), dark ? dark->data() : nullptr, n};
}

bool imageShowable(const imagefiles::WorkingImage& image) {
    return image.meta.imageValid && calibration::holdsPicture(image);
}

DisplayLevels minMaxLevels(const DisplayValues& values) {
    std::int64_t smallest = int32Max;
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < values.count; ++i) {
        const std::int64_t v = values.at(i);
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    return {saturate(smallest), saturate(largest)};
}

std::int64_t pixelShare(int width, int height, double fraction) {
    const double share = static_cast<double>(width) * fraction * static_cast<double>(height);
    if (std::isnan(share)) return 0;
    const double all = static_cast<double>(std::max(width, 0)) * std::max(height, 0);
    return static_cast<std::int64_t>(std::trunc(std::clamp(share, -1.0, all + 1)));
}

DisplayLevels percentileLevels(const DisplayValues& values, std::int64_t nBlack,
                               std::int64_t nWhite) {
    // The radix counters are 32 bits wide.
    if (values.count > std::numeric_limits<std::uint32_t>::max())
        return percentileLevelsPlain(values, nBlack, nWhite);

    Target black{nBlack};
    Target white{nWhite};
    const bool blackNeeded = black.needsValue(values.count);
    const bool whiteNeeded = white.needsValue(values.count);
    if (blackNeeded || whiteNeeded) {
        // A rank not needed borrows the other's, so one selection serves both.
        const auto rankB = static_cast<std::uint64_t>(blackNeeded ? nBlack : nWhite);
        const auto rankW = static_cast<std::uint64_t>(whiteNeeded ? nWhite : nBlack);
        const auto found = values.count <= directSelectLimit
                               ? selectRanksDirect(values, {rankB, rankW})
                           : values.dark ? selectRanksLarge<true>(values, {rankB, rankW})
                                         : selectRanksLarge<false>(values, {rankB, rankW});
        black.nthValue = found[0];
        white.nthValue = found[1];
    }
    return {black.level(values.count), white.level(values.count)};
}

DisplayLevels percentileLevelsPlain(const DisplayValues& values, std::int64_t nBlack,
                                    std::int64_t nWhite) {
    std::int64_t black = walkStart;
    std::int64_t white = walkStart;
    for (std::int64_t step = walkFirstStep; step > 0; step /= 2) {
        std::int64_t belowBlack = 0;
        std::int64_t belowWhite = 0;
        for (std::size_t i = 0; i < values.count; ++i) {
            const std::int64_t v = values.at(i);
            if (v < black) ++belowBlack;
            if (v < white) ++belowWhite;
        }
        white += belowWhite < nWhite ? step : -step;
        black += belowBlack < nBlack ? step : -step;
    }
    return {static_cast<std::int32_t>(black), static_cast<std::int32_t>(white)};
}

void computeDisplayLevels(DisplayState& display, const imagefiles::WorkingImage& image,
                          const calibration::CalibrationState& calibration,
                          const common::CaptureSettings& settings) {
    if (display.levelsValid || !imageShowable(image)) return;
    // The levels come from the red plane, also for colour images.
    const DisplayValues red = displayValues(image, calibration, imagefiles::red);
    DisplayLevels levels;
    if (display.autoContrastRequest) {
        const int w = image.imageWidth;
        const int h = image.imageHeight;
        levels = percentileLevels(red, pixelShare(w, h, settings.blackFraction),
                                  pixelShare(w, h, settings.whiteFraction));
        display.autoContrastRequest = false;
    } else {
        levels = minMaxLevels(red);
    }
    display.blackLevel = levels.black;
    display.whiteLevel = levels.white;
}

}  // namespace nj::app
