/*
 * Runs noiseFiltered and coldPixelsReplaced on small planes whose results can be worked out by
 * hand. A test plants odd values in a known background, filters the plane and compares the result
 * with computed numbers. The table-driven tests then put the planted centre value back into the
 * output and compare whole planes, so a change anywhere else fails too. The input plane serves as
 * the reference after the call, so the tests count on the filters returning their result
 * separately.
 */
#include "calibration/pixelfilters.h"

#include <gtest/gtest.h>

#include <functional>

namespace nj::calibration {
namespace {

constexpr int side = 7;
// Index 24, the pixel at x = 3, y = 3. It has three pixels on each side, so a reach of one or two
// stays inside the plane.
constexpr int centre = 3 * side + 3;

// A field that alternates 99 and 101 like a chessboard, so that the eight
// neighbours of any interior pixel average exactly 100 (four of each).
imagefiles::Plane chessboardField() {
    imagefiles::Plane plane(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) plane[y * side + x] = (x + y) % 2 ? 101 : 99;
    return plane;
}

struct NoiseCase {
    std::int32_t centreValue;
    std::int32_t expected;
};

// The neighbours' squared distances from 100 sum to 8, so a pixel is
// replaced once its own distance squared exceeds 16.
TEST(NoiseFilter, ReplacesAPixelFartherThanFourSpreadsFromItsNeighboursMean) {
    // 104 and 96 lie exactly at the limit, 4 x 4 = 16, and stay; 105 and 95 give 25 and become the
    // mean, 100.
    const NoiseCase cases[] = {
        {10000, 100}, {105, 100}, {104, 104}, {96, 96}, {95, 100}, {-5000, 100}, {100, 100},
    };
    for (const NoiseCase& c : cases) {
        imagefiles::Plane plane = chessboardField();
        plane[centre] = c.centreValue;
        const imagefiles::Plane out = noiseFiltered(plane, side, side);
        EXPECT_EQ(out[centre], c.expected) << c.centreValue;
        imagefiles::Plane rest = out;
        // Undoes the one permitted change, so that comparing the planes covers the other 48
        // pixels.
        rest[centre] = plane[centre];
        EXPECT_EQ(rest, plane) << "only the outlier changes, " << c.centreValue;
    }
}

TEST(NoiseFilter, LeavesASmoothGradientAndTheOutermostPixelsAlone) {
    // On a linear slope the eight neighbours average to the pixel's own value, so its distance is
    // zero. Unequal sides, 6 by 5, would expose swapped width and height.
    imagefiles::Plane gradient(6 * 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) gradient[y * 6 + x] = 1000 + 37 * x - 11 * y;
    EXPECT_EQ(noiseFiltered(gradient, 6, 5), gradient);

    imagefiles::Plane plane = chessboardField();
    // Three corners and the middle of the left edge. The interior pixels beside them must stay as
    // well, since the 10000 widens their neighbours' spread.
    for (int at : {0, side - 1, side * 3, side * side - 1}) plane[at] = 10000;
    EXPECT_EQ(noiseFiltered(plane, side, side), plane);
}

// Each pixel is judged against the unfiltered neighbours: 200 beside 10000
// stays, though beside the 112 that replaces the 10000 it would go.
TEST(NoiseFilter, JudgesEveryPixelOnTheUnfilteredPlane) {
    imagefiles::Plane plane = chessboardField();
    plane[centre] = 10000;
    plane[centre + 1] = 200;
    imagefiles::Plane expected = plane;
    // The right-hand neighbour was 101 and is now 200, so the sum is 899 and integer division
    // gives 112.
    expected[centre] = (800 - 101 + 200) / 8;
    EXPECT_EQ(noiseFiltered(plane, side, side), expected);
}

TEST(NoiseFilter, ImagesTooSmallForAnInteriorAreLeftAsTheyAre) {
    // Neither 4 by 1 nor 2 by 2 has a pixel with eight neighbours, so even 9000 stays.
    const imagefiles::Plane strip{5, 9000, 5, 5};
    EXPECT_EQ(noiseFiltered(strip, 4, 1), strip);
    EXPECT_EQ(noiseFiltered(strip, 2, 2), strip);
    EXPECT_TRUE(noiseFiltered({}, 0, 0).empty());
}

imagefiles::Plane fieldOf(std::int32_t value) {
    return imagefiles::Plane(side * side, value);
}

struct ColdCase {
    const char* name;
    std::function<void(imagefiles::Plane&)> plant;
    ColdPixelOptions options;
    std::int32_t expected;  // the centre pixel afterwards
};

TEST(ColdPixels, ReplacesPixelsFarBelowTheirNeighbourhood) {
    const ColdPixelOptions median{};  // +/-2 pixels, median, 0.1
    // The first member selects the reach: 0 means one pixel each way, 8 neighbours, and 1 means
    // two, 24 neighbours.
    const ColdPixelOptions meanWide{1, coldReplaceMean, 0.1f};
    const ColdPixelOptions meanNarrow{0, coldReplaceMean, 0.1f};
    const ColdPixelOptions medianNarrow{0, coldReplaceMedian, 0.1f};
    const ColdPixelOptions peakNarrow{0, coldReplacePeak, 0.1f};
    const ColdPixelOptions strict{0, coldReplaceMedian, 0.5f};
    const auto centreTo = [](std::int32_t v) {
        return [v](imagefiles::Plane& p) { p[centre] = v; };
    };
    // The 3 x 3 neighbours of the centre hold 100, 200, ... 800.
    const auto ramp = [](std::int32_t v) {
        return [v](imagefiles::Plane& p) {
            // Offsets in reading order, so the ramp rises from the top left to the bottom right.
            const int around[] = {-side - 1, -side, -side + 1, -1, 1, side - 1, side, side + 1};
            for (int i = 0; i < 8; ++i) p[centre + around[i]] = 100 * (i + 1);
            p[centre] = v;
        };
    };
    // The comparison is strict: 0.1 x 500 = 50 keeps 50 and replaces 49. For the ramp the sorted
    // neighbours' fifth value, 500, is the median, and the mean case gives 3610 / 8 = 451.
    const ColdCase cases[] = {
        {"zero among 500 takes the median", centreTo(0), median, 500},
        {"24 x 500 / 24", centreTo(0), meanWide, 500},
        {"the mean counts the cold pixel itself", centreTo(16), meanNarrow, (8 * 500 + 16) / 8},
        {"60 is not below a tenth of 500", centreTo(60), median, 60},
        {"50 is not below 50", centreTo(50), median, 50},
        {"49 is", centreTo(49), median, 500},
        {"a higher threshold", centreTo(249), strict, 500},
        {"the upper middle of eight neighbours", ramp(10), medianNarrow, 500},
        {"the mean of the ramp", ramp(10), meanNarrow, (3600 + 10) / 8},
        {"the peak of the ramp", ramp(10), peakNarrow, 800},
        {"51 is not below a tenth of the ramp's median", ramp(51), medianNarrow, 51},
        {"negative", centreTo(-300), median, 500},
    };
    for (const ColdCase& c : cases) {
        imagefiles::Plane plane = fieldOf(500);
        c.plant(plane);
        const imagefiles::Plane out = coldPixelsReplaced(plane, side, side, c.options);
        EXPECT_EQ(out[centre], c.expected) << c.name;
        imagefiles::Plane rest = out;
        rest[centre] = plane[centre];
        EXPECT_EQ(rest, plane) << "only the cold pixel changes: " << c.name;
    }
}

TEST(ColdPixels, PixelsWithinTwoOfAnEdgeKeepTheirValue) {
    for (int range : {0, 1}) {
        imagefiles::Plane plane = fieldOf(500);
        // These lie at most one pixel from an edge. The margin is two even for range 0, whose
        // reach is only one.
        for (int at : {0, side + 1, 2 * side + 1, side * side - 2 * side - 2, side * side - 1})
            plane[at] = 0;
        plane[2 * side + 2] = 0;  // the first pixel judged
        const imagefiles::Plane out =
            coldPixelsReplaced(plane, side, side, {range, coldReplaceMedian, 0.1f});
        imagefiles::Plane expected = plane;
        expected[2 * side + 2] = 500;
        EXPECT_EQ(out, expected) << "range " << range;
    }
}

TEST(ColdPixels, AClusterOfColdPixelsIsJudgedOnTheUnfilteredPlane) {
    // Three cold pixels in a row: with +/-1 the middle one has two cold
    // neighbours out of eight and is still replaced by the median 500.
    imagefiles::Plane plane = fieldOf(500);
    plane[centre - 1] = plane[centre] = plane[centre + 1] = 0;
    const imagefiles::Plane out = coldPixelsReplaced(plane, side, side, {0, coldReplaceMean, 0.1f});
    // The middle sum holds six 500s, giving 375, and each end holds seven, giving 437. Filtering
    // in place would feed the new 437 into the middle sum and give 429 instead.
    EXPECT_EQ(out[centre], 6 * 500 / 8);
    EXPECT_EQ(out[centre - 1], 7 * 500 / 8);
    EXPECT_EQ(out[centre + 1], 7 * 500 / 8);
}

}  // namespace
}  // namespace nj::calibration
