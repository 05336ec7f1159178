// The percentile table and the star list on small images whose answers are
// worked out by hand, and the star finder on the sky simulator's field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>

#include "calibration/histogramreport.h"
#include "calibration/pixelcounter.h"
#include "calibration/starfinder.h"
#include "sources/skysimulator.h"
#include "tests/support/tempdir.h"
#include "tests/support/testimages.h"

namespace nj::calibration {
namespace {

using test::makeImage;
using test::TempDir;

// Opened in binary mode so that the comparison covers the bytes as written, line ends included. A
// missing file gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr const char* head =
    "Pixel values\n       _0%    _1%    _2%    _3%    _4%    _5%    _6%    _7%    _8%    _9%\n";

// Puts the label of the tens in front of the ten cells for the units. The cell strings carry their
// own line end.
std::string row(const char* label, const char* cells) {
    return std::string(label) + cells;
}
constexpr const char* ones =
    "     1      1      1      1      1      1      1      1      1      1 \n";
constexpr const char* threes =
    "     3      3      3      3      3      3      3      3      3      3 \n";

// The level settles on the value v that p % of the pixels reach when v is
// odd, on v + 1 when v is even, and on 1 while no pixel is wanted below it.
TEST(PercentileValue, SettlesOnTheOddLevelNextToThePercentile) {
    // With the values 1 to 100, p % of the pixels are reached exactly at the value p, so the
    // expected levels can be read off directly: 2 is even and gives 3, 99 is odd and stays, and 0
    // % gives 1.
    std::vector<std::int32_t> hundred(100);
    std::iota(hundred.begin(), hundred.end(), 1);
    const PixelCounter counter(hundred.data(), hundred.size());
    const std::vector<std::pair<int, int>> cases{{0, 1},   {1, 1},   {2, 3},
                                                 {10, 11}, {50, 51}, {99, 99}};
    for (const auto& [percent, level] : cases) {
        EXPECT_EQ(percentileValue(counter, percent), level) << percent << " %";
        // The plain version takes the pixels and not a counter. Both must agree, so the plain one
        // can serve as the reference in the next test.
        EXPECT_EQ(percentileValuePlain(hundred.data(), hundred.size(), percent), level);
    }
    // All pixels are 1000, an even value, so each percentage from 1 on settles on 1001. At 0 % no
    // pixel is wanted and the level is 1.
    const std::vector<std::int32_t> flat(100, 1000);
    const PixelCounter flatCounter(flat.data(), flat.size());
    EXPECT_EQ(percentileValue(flatCounter, 0), 1);
    for (int percent = 1; percent < 100; ++percent)
        EXPECT_EQ(percentileValue(flatCounter, percent), 1001);
}

// Values far apart take the sorted route; the answers must not change.
TEST(PercentileValue, WideRangeGivesTheSameLevelsAsTheLiteralWalk) {
    // The values span 3999999999, more than a signed 32-bit number can hold, so a difference of
    // the extremes has to be taken in a wider type. The repeated 7 and the negative numbers cover
    // ties and levels below zero.
    const std::vector<std::int32_t> wide{-2000000000, 7, 7, 1999999999, 123456789, -3, 8, 65536};
    const PixelCounter counter(wide.data(), wide.size());
    for (int percent = 0; percent < 100; ++percent) {
        EXPECT_EQ(percentileValue(counter, percent),
                  percentileValuePlain(wide.data(), wide.size(), percent))
            << percent << " %";
    }
}

TEST(Histogram, MonochromeTableUnderTheLastFileName) {
    const TempDir dir;
    // Of four pixels, p % are rounded down to whole pixels. Up to 24 % that is none and from 25 %
    // one, and both give level 1. From 50 % two are wanted, reached at 2, which is even and gives
    // 3, and from 75 % three are reached at 3.
    const auto image = makeImage(2, 2, {4, 1, 3, 2});
    const std::string path = dir.file(histogramFileName);
    // The last argument is false, so the file is written anew. The name given comes first in the
    // text, and an empty name, as in the colour test, leaves that line out.
    ASSERT_TRUE(writeHistogram(image, "m31.fit", path, false));
    const std::string expected =
        std::string("m31.fit\nMonochrome image\n") + head + row("00% ", ones) + row("10% ", ones) +
        row("20% ", ones) + row("30% ", ones) + row("40% ", ones) + row("50% ", threes) +
        row("60% ", threes) + row("70% ", threes) + row("80% ", threes) + row("90% ", threes);
    EXPECT_EQ(readFile(path), expected);
}

TEST(Histogram, ColourTablePerPlaneAndAppendKeepsTheOldText) {
    const TempDir dir;
    // Three planes make a colour image, and each gets its own table. The red one repeats the
    // monochrome values, the green one is flat and even, and the blue one is negative.
    const auto image = makeImage(2, 2, {4, 1, 3, 2}, {1000, 1000, 1000, 1000}, {-5, -5, -5, -5});
    const std::string path = dir.file("report.txt");
    { std::ofstream(path) << "earlier\n"; }
    ASSERT_TRUE(writeHistogram(image, "", path, true));
    const std::string thousands =
        "  1001   1001   1001   1001   1001   1001   1001   1001   1001   1001 \n";
    // The step lies inside this row: 24 % of four pixels round down to none and give 1, while 25 %
    // are one whole pixel and give 1001.
    const std::string firstQuarter =
        "     1      1      1      1      1   1001   1001   1001   1001   1001 \n";
    std::string expected = "earlier\nRed plane\n";
    expected += head + row("00% ", ones) + row("10% ", ones) + row("20% ", ones) +
                row("30% ", ones) + row("40% ", ones) + row("50% ", threes) + row("60% ", threes) +
                row("70% ", threes) + row("80% ", threes) + row("90% ", threes);
    expected += std::string("Green plane\n") + head + row("00% ", ones) + row("10% ", ones) +
                "20% " + firstQuarter;
    for (const char* label : {"30% ", "40% ", "50% ", "60% ", "70% ", "80% ", "90% "}) {
        expected += label + thousands;
    }
    // All blue pixels are -5, and yet each level is 1: the table does not follow this plane below
    // 1.
    expected += std::string("Blue plane\n") + head;
    for (const char* label :
         {"00% ", "10% ", "20% ", "30% ", "40% ", "50% ", "60% ", "70% ", "80% ", "90% "}) {
        expected += row(label, ones);
    }
    EXPECT_EQ(readFile(path), expected);
}

TEST(Histogram, UnwritableFolderLeavesNoFileAndSaysSo) {
    const auto image = makeImage(2, 2, {4, 1, 3, 2});
    EXPECT_FALSE(writeHistogram(image, "", "/nonexistent-folder/histogram.txt", false));
}

// A cross: centre c, the four pixels beside it c / 2. Its smoothed value is
// 3c / 14.8133..., higher than anywhere around it.
void plantCross(imagefiles::Plane& plane, int width, int x, int y, int centre) {
    // Pixels are stored row by row, so (x, y) is at y * width + x. The centre has to be at least
    // one pixel from each edge, or the arms would fall into another row or outside the plane.
    plane[static_cast<std::size_t>(y) * width + x] = centre;
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        plane[static_cast<std::size_t>(y + dy) * width + x + dx] = centre / 2;
    }
}

// Two crosses on a black ground, the second twice as bright as the first. They are nine columns
// and seven rows apart, so neither changes the other's peak.
imagefiles::WorkingImage twoCrosses() {
    imagefiles::Plane plane(24 * 20, 0);
    plantCross(plane, 24, 7, 6, 2000);
    plantCross(plane, 24, 16, 13, 4000);
    return makeImage(24, 20, std::move(plane));
}

TEST(FindStars, ListsThePeaksAboveTheThresholdInRowOrder) {
    const TempDir dir;
    const auto image = twoCrosses();
    // room is the marker room the search has to report, which here equals the number of stars
    // listed.
    struct Case {
        int wanted;
        std::string stars;
        std::size_t room;
    };
    // The z values follow from the smoothing of a cross: 3 * 2000 / 14.8133 is 405.04 and 3 * 4000
    // / 14.8133 is 810.08, both cut to whole numbers. With one star wanted only the brighter is
    // left, and with two the order is by row and not by brightness.
    const std::vector<Case> cases{
        {2, "x 7; y 6; z 405\nx 16; y 13; z 810\n", 2},
        {1, "x 16; y 13; z 810\n", 1},
        // Fewer peaks than wanted: the threshold sinks to the bottom, all are listed.
        {5, "x 7; y 6; z 405\nx 16; y 13; z 810\n", 2},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(starFileName);
        const StarReport report = findStars(image, c.wanted, std::nullopt, "sky.fit", path, false);
        ASSERT_TRUE(report.written);
        // Only ten of the 480 pixels are not black, so half of them are reached at 0, which is
        // even and gives level 1 in the percentile line.
        EXPECT_EQ(readFile(path), "sky.fit\n50 percentile      1 \n" + c.stars) << c.wanted;
        EXPECT_EQ(report.search.markerRoom, c.room) << c.wanted;
        // The plain search is the reference for the fast one and has to find as many stars and
        // give the same marker room.
        const StarSearch plain = searchStarsPlain(image, c.wanted, std::nullopt);
        EXPECT_EQ(plain.stars.size(), report.search.stars.size());
        EXPECT_EQ(plain.markerRoom, report.search.markerRoom);
    }
}

TEST(FindStars, ColourLineGivesEachPlanesSmoothedValue) {
    imagefiles::Plane red(20 * 20, 0), green(20 * 20, 0), blue(20 * 20, 0);
    plantCross(red, 20, 10, 10, 2000);
    plantCross(green, 20, 10, 10, 1000);
    const auto image = makeImage(20, 20, std::move(red), std::move(green), std::move(blue));
    const StarSearch search = searchStars(image, 1, std::nullopt);
    // The fractions are cut and not rounded: green gives 3000 / 14.8133 = 202.52, shown as 202. zl
    // belongs to the planes together, 9000 / 14.8133 = 607.56, shown as 607.
    EXPECT_EQ(starFileText(image, search, ""),
              "50 percentile red      1  green      1  blue      1 \n"
              "x 10; y 10; zl 607; zr 405; zg 202; zb 0\n");
}

// With the nine central weights all 1, a lone bright pixel smooths into a
// plateau of nine equal values: no one of them is strictly highest.
TEST(FindStars, EqualNeighbouringMaximaAreNotStars) {
    imagefiles::Plane plane(20 * 20, 0);
    plane[10 * 20 + 10] = 50000;
    const auto image = makeImage(20, 20, std::move(plane));
    // (11, 11) is the diagonal neighbour of the bright pixel and still has it among its nine
    // central weights, so both places get the same smoothed value.
    EXPECT_EQ(smoothedValue(image, 10, 10, SmoothSource::red),
              smoothedValue(image, 11, 11, SmoothSource::red));
    EXPECT_TRUE(searchStars(image, 3, std::nullopt).stars.empty());
}

TEST(FindStars, WindowAtTheEdgeOnlySearchesFivePixelsInside) {
    // Column 4 is just outside the searched area and column 5 just inside, so the pair pins down
    // the limit exactly.
    for (const auto& [x, found] : {std::pair{4, false}, {5, true}}) {
        imagefiles::Plane plane(20 * 20, 0);
        plantCross(plane, 20, x, 10, 2000);
        const auto image = makeImage(20, 20, std::move(plane));
        // The window starts at 2 and its values of 50 go far beyond the 20 by 20 image, so the
        // search has to narrow it. The limit of five counts from the edge of the image: counted
        // from the window's start at 2, a star in column 5 would be lost.
        const StarSearch search = searchStars(image, 1, StarWindow{2, 10, 50, 50});
        EXPECT_EQ(search.stars.size(), found ? 1u : 0u) << x;
        EXPECT_EQ(searchStarsPlain(image, 1, StarWindow{2, 10, 50, 50}).stars.size(),
                  search.stars.size());
    }
}

// The simulator's brightest stars well inside the frame, each found within one
// pixel of the pixel holding its centre.
TEST(FindStars, FindsTheSimulatorsBrightestStars) {
    // Jitter, varying seeing and hot pixels are switched off, so the stars stand where
    // starPosition puts them and no hot pixel can pass for a star.
    sources::SkyParameters p;
    p.jitterPixels = 0;
    p.seeingVariation = 0;
    p.hotPixelCount = 0;
    p.exposureSeconds = 1.0 / 60;  // brightest peak well under 255
    const sources::SkySimulator sim(p);
    const sources::SkyFrame frame = sim.render(0.0);
    imagefiles::Plane plane(static_cast<std::size_t>(frame.width) * frame.height);
    // The frame has three bytes per pixel in the order blue, green, red, so 3 * i + 2 is red. The
    // factor 16 spreads the 8-bit values over 0 to 4080.
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = 16 * frame.topDownBgr[3 * i + 2];
    const auto image = makeImage(frame.width, frame.height, std::move(plane));

    std::vector<sources::SkyStar> inside;
    for (const auto& star : sim.stars()) {
        const auto at = sim.starPosition(star, 0.0);
        // The margin of 12 pixels keeps the expected stars well clear of the five-pixel border
        // that the search leaves out.
        if (at.x >= 12 && at.y >= 12 && at.x <= frame.width - 13 && at.y <= frame.height - 13) {
            inside.push_back(star);
        }
    }
    // Sorted by falling brightness, so the first five entries are the ones the search is expected
    // to return.
    std::sort(inside.begin(), inside.end(),
              [](const auto& a, const auto& b) { return a.peakRate > b.peakRate; });
    constexpr int wanted = 5;
    // Asserted because the loop below reads inside[0] to inside[4] without a check.
    ASSERT_GE(inside.size(), static_cast<std::size_t>(wanted));
    const StarSearch search = searchStars(image, wanted, std::nullopt);
    ASSERT_EQ(search.stars.size(), static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        // The true centre lies between pixels, so it is rounded to the nearest one, and a
        // difference of one pixel in each direction is allowed. The search lists stars by row, so
        // each expected star is looked for in the whole list.
        const auto at = sim.starPosition(inside[i], 0.0);
        const bool found =
            std::any_of(search.stars.begin(), search.stars.end(), [&](const Star& s) {
                return std::abs(s.x - std::lround(at.x)) <= 1 &&
                       std::abs(s.y - std::lround(at.y)) <= 1;
            });
        EXPECT_TRUE(found) << "star at " << at.x << ", " << at.y << " of "
                           << starFileText(image, search, "");
    }
    EXPECT_EQ(searchStarsPlain(image, wanted, std::nullopt).stars.size(), search.stars.size());
}

}  // namespace
}  // namespace nj::calibration
