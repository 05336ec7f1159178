// Choosing the display levels: minimum and maximum, the percentile search
// against its literal thirty-pass form, and when the levels are recomputed.
#include "app/view/displaylevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/view/displaytestsupport.h"

namespace nj::app {
namespace {

using test::makeImage;
using test::setDisplayDark;

// Pins down how the black and white display levels are chosen. valuesOf wraps test vectors for the
// level functions, and expectSameAsPlain runs percentileLevels and percentileLevelsPlain on the
// same data and demands equal results, so the plain search serves as the reference for the faster
// one. The ComputeLevels tests then go one layer up, to computeDisplayLevels, which picks between
// the percentile search and the minimum and maximum according to the request flag, the validity
// flag and the dark in the shared display and calibration state.
constexpr std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t minInt = std::numeric_limits<std::int32_t>::min();

DisplayValues valuesOf(const std::vector<std::int32_t>& image,
                       const std::vector<std::int32_t>* dark = nullptr) {
    // The count comes from the image alone, so a dark must hold at least as many values. Both
    // vectors must outlive the use of the result, which is built from their data pointers.
    return {image.data(), dark ? dark->data() : nullptr, image.size()};
}

TEST(MinMaxLevels, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> image;
        std::vector<std::int32_t> dark;  // empty: no dark
        DisplayLevels expected;
    };
    // White starts from 0 and black from the largest integer, which is what the empty image shows.
    // With a dark the difference is taken first: 5 - 10 = -5 stays negative, and maxInt + 5 is cut
    // to maxInt instead of wrapping round to a negative value.
    const Case cases[] = {
        {"empty", {}, {}, {maxInt, 0}},
        {"constant", {7, 7, 7}, {}, {7, 7}},
        {"all negative keeps white at 0", {-5, -3, -9}, {}, {-9, 0}},
        {"mixed", {-10, 20, 3}, {}, {-10, 20}},
        {"full 32-bit range", {minInt, maxInt, 0}, {}, {minInt, maxInt}},
        {"dark without clamp", {5, 10}, {10, 0}, {-5, 10}},
        {"differences beyond 32 bits are cut", {maxInt, minInt}, {-5, 5}, {minInt, maxInt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(minMaxLevels(valuesOf(c.image, c.dark.empty() ? nullptr : &c.dark)), c.expected);
    }
}

TEST(PixelShare, TruncatesAndStaysWithinTheImage) {
    struct Case {
        int width, height;
        double fraction;
        std::int64_t expected;
    };
    // The product is cut, not rounded: 307200 * 0.999 = 306892.8 gives 306892. Fractions outside 0
    // ... 1 end one step outside the image, at -1 or 307201, so a search can still tell them from
    // "no pixels" and "all pixels". A fraction that is not a number counts as 0.
    const Case cases[] = {
        {640, 480, 0.1, 30720},
        {640, 480, 0.999, 306892},
        {640, 480, 0.0, 0},
        {640, 480, 1.0, 307200},
        {640, 480, 1.5, 307201},
        {640, 480, -0.2, -1},
        {640, 480, std::nan(""), 0},
        {3, 1, 0.9, 2},
        {0, 480, 0.5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelShare(c.width, c.height, c.fraction), c.expected)
            << c.width << "x" << c.height << " " << c.fraction;
}

// Both searches on one image for pairs of fractions, including ones outside
// 0 ... 1; every pairing on small images, a few on large ones.
void expectSameAsPlain(const std::vector<std::int32_t>& image,
                       const std::vector<std::int32_t>* dark = nullptr) {
    const int n = static_cast<int>(image.size());
    std::vector<std::pair<double, double>> pairs;
    if (image.size() < 10000) {
        // Nine black and five white fractions give 45 pairs, including crossed ones such as black
        // 0.9 with white 0.5. On images this small 1e-7 is cut to a share of 0, the same as 0.0.
        for (double black : {-0.1, 0.0, 1e-7, 0.1, 0.5, 0.9, 0.999, 1.0, 1.2})
            for (double white : {0.0, 0.5, 0.999, 1.0, 1.2}) pairs.emplace_back(black, white);
    } else {
        pairs = {{0.1, 0.999}, {0.0, 1.0}, {-0.1, 1.2}, {0.5, 0.5}, {1e-7, 0.9}};
    }
    for (const auto& [black, white] : pairs) {
        const std::int64_t nBlack = pixelShare(n, 1, black);
        const std::int64_t nWhite = pixelShare(n, 1, white);
        // A failed ASSERT leaves only this helper: the remaining pairs are skipped, but the
        // calling test carries on with its next image.
        ASSERT_EQ(percentileLevels(valuesOf(image, dark), nBlack, nWhite),
                  percentileLevelsPlain(valuesOf(image, dark), nBlack, nWhite))
            << "black " << black << " white " << white;
    }
}

TEST(PercentileLevels, MatchesTheThirtyPassSearchOnPathologicalImages) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> image;
    };
    const std::int32_t top = 1 << 30;
    // The cases sit where a search is likely to be off by one: ties, the ends of the 32-bit range,
    // values around 2^30, and neighbours of multiples of 65536 on both sides of zero.
    const Case cases[] = {
        {"empty", {}},
        {"one pixel", {12345}},
        {"constant", std::vector<std::int32_t>(1000, 77)},
        {"all negative", {-1, -100, -5, minInt}},
        {"full range", {minInt, maxInt, 0, -1, 1, maxInt - 1, minInt + 1}},
        {"around the first level", {top - 1, top, top + 1, top, top - 2}},
        {"small levels", {0, 1, 2, 3, 0, 1, 2, 3}},
        {"both ends of the walk", {1, 2, maxInt - 1, maxInt, maxInt - 2}},
        {"across a radix boundary", {65535, 65536, 65537, -65536, -65537, 131071, 131072}},
        {"two values", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsPlain(c.image);
        // Repeated past the size where the search switches to the radix select.
        if (c.image.empty()) continue;
        // Whole copies keep the proportions of the values, so the large image has the same
        // distribution as the small one. Empty images have to be skipped first, as adding nothing
        // would never reach 70000 and the loop would not end.
        std::vector<std::int32_t> large;
        while (large.size() < 70000) large.insert(large.end(), c.image.begin(), c.image.end());
        expectSameAsPlain(large);
    }
}

TEST(PercentileLevels, MatchesTheThirtyPassSearchOnRandomImages) {
    // The fixed seed makes the images the same in each run, so a reported round can be reproduced.
    // The draws follow one another from one generator, so adding a draw changes the later rounds.
    std::mt19937 random(2024);
    for (int round = 0; round < 16; ++round) {
        // Small images and ones large enough for the radix select.
        const std::size_t n = round < 8 ? 1 + random() % 4000 : 65530 + random() % 5000;
        std::vector<std::int32_t> image(n);
        // Sixteen rounds over four kinds give each kind two small and two large images.
        switch (round % 4) {
            case 0: {  // sky background with noise
                std::normal_distribution<double> sky(3000, 40);
                for (auto& v : image) v = static_cast<std::int32_t>(sky(random));
                break;
            }
            case 1:  // anything at all
                // The generator yields unsigned 32-bit numbers. The upper half turns negative in
                // the cast, so the image covers the whole signed range.
                for (auto& v : image) v = static_cast<std::int32_t>(random());
                break;
            case 2: {  // few distinct values, many ties
                std::uniform_int_distribution<int> few(-3, 3);
                // Seven values from -210000 to 210000, spaced 70000 apart. That is more than
                // 65536, so no two of them share the same upper 16 bits.
                for (auto& v : image) v = few(random) * 70000;
                break;
            }
            default: {  // a long-exposure sum with bright stars
                std::exponential_distribution<double> stars(1e-6);
                // The mean is one million, but an exponential draw has no upper limit. Converting
                // a double beyond the 32-bit range is undefined, so it is cut at 2e9, below
                // maxInt.
                for (auto& v : image) v = static_cast<std::int32_t>(std::min(stars(random), 2e9));
            }
        }
        SCOPED_TRACE(round);
        expectSameAsPlain(image);
        std::vector<std::int32_t> dark(n);
        // A dark over the whole signed range makes image minus dark leave 32 bits for many pixels,
        // so both searches must treat such differences alike.
        for (auto& v : dark) v = static_cast<std::int32_t>(random());
        expectSameAsPlain(image, &dark);
    }
}

TEST(PercentileLevels, MatchesWhereAFewSpreadRunsOfPixelsMislead) {
    // Dark runs spread evenly over a bright image: a search that guesses from
    // a spread sample must notice that most pixels lie elsewhere.
    const std::size_t n = 70000;
    std::vector<std::int32_t> image(n, 1000000);
    for (std::size_t r = 0; r < 64; ++r) {
        // Run r starts at r * 69744 / 63, so the first begins at 0 and the last ends exactly at
        // 70000. The starts are about 1107 apart and the runs 256 long, so they do not overlap: 64
        // * 256 = 16384 dark pixels, about 23 percent.
        const std::size_t first = r * (n - 256) / 63;
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(first), 256, 5);
    }
    expectSameAsPlain(image);
}

TEST(PercentileLevels, PutsTheRequestedSharesBelowBlackAndAboveWhite) {
    const int w = 640, h = 480;
    std::vector<std::int32_t> image(static_cast<std::size_t>(w) * h);
    // Each value from 0 to 307199 occurs once, so the number of pixels below a level equals the
    // level itself. The shuffle removes the order without changing the counts.
    std::iota(image.begin(), image.end(), 0);
    std::shuffle(image.begin(), image.end(), std::mt19937(7));
    const auto levels =
        percentileLevels(valuesOf(image), pixelShare(w, h, 0.1), pixelShare(w, h, 0.999));
    const auto below =
        std::count_if(image.begin(), image.end(), [&](std::int32_t v) { return v < levels.black; });
    const auto above = std::count_if(image.begin(), image.end(),
                                     [&](std::int32_t v) { return v >= levels.white; });
    // The shares are 30720 and 306892, which leaves 307200 - 306892 = 308 pixels at or above
    // white. The tolerances allow for the search ending one level to the side.
    EXPECT_NEAR(below, 30720, 1);
    EXPECT_NEAR(above, 307, 2);
}

TEST(PercentileLevels, AllNegativeImageEndsAtTheLowestLevel) {
    const std::vector<std::int32_t> image{-7, -3, -100};
    // The levels stop at 1 and do not follow the image below zero, unlike minMaxLevels, whose
    // black may be negative.
    EXPECT_EQ(percentileLevels(valuesOf(image), 1, 2), (DisplayLevels{1, 1}));
}

class ComputeLevels : public ::testing::Test {
  protected:
    DisplayState display;
    calibration::CalibrationState calibration;
    common::CaptureSettings settings;
};

TEST_F(ComputeLevels, PercentileOnRequestThenMinimumAndMaximum) {
    std::vector<std::int32_t> values(100);
    std::iota(values.begin(), values.end(), -20);
    auto image = makeImage(10, 10, values);
    settings.blackFraction = 0.1;
    // Of the 100 pixels, 10 and 90 are the shares passed to the reference search below.
    settings.whiteFraction = 0.9;
    display.autoContrastRequest = true;
    computeDisplayLevels(display, image, calibration, settings);
    EXPECT_FALSE(display.autoContrastRequest);
    const auto expected = percentileLevelsPlain(valuesOf(values), 10, 90);
    EXPECT_EQ(display.blackLevel, expected.black);
    EXPECT_EQ(display.whiteLevel, expected.white);

    // The request was used up by the first call, so this one takes the plain range of -20 ... 79.
    // It recomputes at all because computeDisplayLevels leaves levelsValid unset; a caller has to
    // set it.
    computeDisplayLevels(display, image, calibration, settings);
    EXPECT_EQ(display.blackLevel, -20);
    EXPECT_EQ(display.whiteLevel, 79);
}

TEST_F(ComputeLevels, LeavesValidLevelsAndInvalidImagesAlone) {
    auto image = makeImage(2, 1, {5, 9});
    display.blackLevel = 1;
    display.whiteLevel = 2;
    display.levelsValid = true;
    computeDisplayLevels(display, image, calibration, settings);
    EXPECT_EQ(display.blackLevel, 1);

    display.levelsValid = false;
    display.autoContrastRequest = true;
    image.meta.imageValid = false;
    computeDisplayLevels(display, image, calibration, settings);
    EXPECT_EQ(display.blackLevel, 1);
    // The request survives an invalid image, so it still takes effect on the next valid one.
    EXPECT_TRUE(display.autoContrastRequest);

    // A plane smaller than the image size counts as no image.
    image = makeImage(3, 1, {5, 9});
    computeDisplayLevels(display, image, calibration, settings);
    EXPECT_EQ(display.blackLevel, 1);
}

TEST_F(ComputeLevels, UseTheRedPlaneMinusTheFittingDark) {
    auto image = makeImage(2, 1, {10, 20}, {-500, 500}, {-900, 900});
    // The far wider green and blue planes must not influence the result, which stays at red's 10
    // and 20.
    computeDisplayLevels(display, image, calibration, settings);
    EXPECT_EQ(display.blackLevel, 10);
    EXPECT_EQ(display.whiteLevel, 20);

    // Red minus its dark: 10 - 15 = -5 and 20 - 5 = 15, again without a clamp at zero.
    setDisplayDark(image, calibration, {15, 5}, {0, 0}, {0, 0});
    computeDisplayLevels(display, image, calibration, settings);
    EXPECT_EQ(display.blackLevel, -5);
    EXPECT_EQ(display.whiteLevel, 15);

    // A dark of another size is not applied.
    calibration.darkWidth = 1;
    computeDisplayLevels(display, image, calibration, settings);
    EXPECT_EQ(display.blackLevel, 10);
}

}  // namespace
}  // namespace nj::app
