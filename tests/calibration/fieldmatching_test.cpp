/*
 * Checks two ways of evening out the brightness of even and odd rows, and the menu command built
 * on them. matchFieldsCs multiplies the fainter set of rows by a factor taken from the exposure
 * times, while matchFieldsBmes maps the odd rows through a cubic fitted to the even ones. Both
 * change the red plane in place and limit the rows they rewrite to 765. The test images are made
 * by fields(), so the value of a pixel depends on its column and row parity alone.
 */
#include "calibration/fieldmatching.h"

#include <gtest/gtest.h>

#include <functional>

#include "calibration/fieldmatchcommands.h"
#include "tests/support/testhost.h"
#include "tests/support/testimages.h"

namespace nj::calibration {
namespace {

// A monochrome image whose even rows hold even(x) and odd rows odd(x).
imagefiles::WorkingImage fields(int width, int height, const std::function<int(int)>& even,
                                const std::function<int(int)>& odd) {
    imagefiles::Plane plane(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) plane[y * width + x] = y % 2 ? odd(x) : even(x);
    return test::makeImage(width, height, std::move(plane));
}

int pixel(const imagefiles::WorkingImage& image, int x, int y) {
    return image.planeRed[y * image.imageWidth + x];
}

struct CsCase {
    const char* name;
    double t2, t3;
    int even, odd;
    int expectedEven, expectedOdd;
};

// The expected factors fit (t3 - 1) / (t2 - 1): times 3 and 5 give 4 / 2 = 2, 4 and 2 give 1 / 3,
// and 2 and 5 give 4. A t2 of 1 would make the divisor zero, and there, as without a measured
// time, the factor is 1. On a tie the even rows count as the fainter ones.
TEST(MatchFieldsCs, ScalesTheFainterFieldByTheExposureRatio) {
    const CsCase cases[] = {
        {"odd fainter, exposures 3 and 5 s", 3, 5, 300, 150, 300, 300},
        {"even fainter", 3, 5, 100, 200, 200, 200},
        {"equal fields scale the even rows", 3, 5, 200, 200, 400, 200},
        {"a third, truncated", 4, 2, 300, 100, 300, 33},
        {"scaled values stop at 765", 3, 5, 900, 500, 900, 765},
        {"no measured times: factor 1", 0, 5, 300, 150, 300, 150},
        {"t2 of exactly 1 is no measure", 1, 5, 300, 150, 300, 150},
        {"exposures 1 and 3 s: factor 1", 1, 3, 300, 150, 300, 150},
        {"exposures 2 and 5 s: factor 4", 2, 5, 300, 150, 300, 600},
        {"the brighter field is not limited", 0, 0, 100, 900, 100, 900},
        {"factor 1 limits values above 765", 0, 0, 1000, 900, 1000, 765},
    };
    for (const CsCase& c : cases) {
        imagefiles::WorkingImage image = fields(
            20, 6, [&](int) { return c.even; }, [&](int) { return c.odd; });
        image.meta.twainExposureTimes = {0.0, c.t2, c.t3};
        matchFieldsCs(image);
        // Rows 0 and 5 are the outermost of the six, so this method must reach the edges, unlike
        // the cubic one, which leaves the first and last row alone.
        for (int y : {0, 4}) EXPECT_EQ(pixel(image, 13, y), c.expectedEven) << c.name;
        for (int y : {1, 5}) EXPECT_EQ(pixel(image, 0, y), c.expectedOdd) << c.name;
    }
}

// Only the strip from a fifth to a quarter of the width (column 4 of 20)
// decides which field is the fainter one.
TEST(MatchFieldsCs, JudgesTheFieldsOnTheirStrip) {
    // Over the whole width the even rows average (19 x 100 + 700) / 20 = 130 and would be the
    // fainter ones. In column 4 they hold 700 against 200, so the odd rows are scaled instead: 200
    // x (3 - 1) / (2 - 1) = 400.
    imagefiles::WorkingImage image = fields(
        20, 4, [](int x) { return x == 4 ? 700 : 100; }, [](int) { return 200; });
    image.meta.twainExposureTimes = {0.0, 2.0, 3.0};
    matchFieldsCs(image);
    EXPECT_EQ(pixel(image, 0, 1), 400);
    EXPECT_EQ(pixel(image, 0, 0), 100);
}

// Odd rows exposed half as long: the fit finds x -> 2x and restores them.
TEST(MatchFieldsBmes, RestoresOddRowsOfHalfTheBrightness) {
    const auto even = [](int x) { return 2 * (20 + 7 * x); };
    const auto odd = [](int x) { return 20 + 7 * x; };
    imagefiles::WorkingImage image = fields(40, 12, even, odd);
    const auto fit = fitOddToEvenRows(image.planeRed, 40, 12);
    ASSERT_TRUE(fit);
    // The coefficients run from the constant to the cubic term. Their tolerances tighten with the
    // power because odd values reach 20 + 7 x 39 = 293, whose cube is about 25 million: even an
    // error of 1e-12 there moves the result by 0.000025.
    EXPECT_NEAR((*fit)[0], 0.0, 1e-6);
    EXPECT_NEAR((*fit)[1], 2.0, 1e-9);
    EXPECT_NEAR((*fit)[2], 0.0, 1e-9);
    EXPECT_NEAR((*fit)[3], 0.0, 1e-12);

    matchFieldsBmes(image);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_NEAR(pixel(image, x, y), even(x), 1) << x << "," << y;
    // The last row is odd here and stays as it was, like the first.
    for (int x = 0; x < 40; ++x) EXPECT_EQ(pixel(image, x, 11), odd(x));
}

TEST(MatchFieldsBmes, LimitsTheResultToOneVideoFrame) {
    imagefiles::WorkingImage image = fields(
        40, 8, [](int x) { return 2 * (250 + 5 * x); }, [](int x) { return 250 + 5 * x; });
    matchFieldsBmes(image);
    // Column 2 holds 260 in the odd rows and doubles to 520. Column 39 holds 445 and would double
    // to 890, so it stops at 765, while the even row beside it keeps its 890.
    EXPECT_NEAR(pixel(image, 2, 1), 520, 1);
    EXPECT_EQ(pixel(image, 39, 1), 765);
    EXPECT_EQ(pixel(image, 39, 0), 2 * (250 + 5 * 39)) << "even rows are not limited";
}

// A frame whose odd rows hold fewer than four distinct values (or one too
// small to sample) says nothing about the cubic: it is left as it was
// rather than mapped through a made-up curve.
TEST(MatchFieldsBmes, LeavesAFrameWithoutAFitAlone) {
    struct Case {
        const char* name;
        int width, height;
        std::function<int(int)> odd;
    };
    // Each size case has enough distinct values, 40 in one and exactly four in the other, so it
    // must be the size that rules out the fit. A cubic has four coefficients, which the three
    // values 100, 200 and 300 cannot settle.
    const Case cases[] = {
        {"flat", 40, 12, [](int) { return 150; }},
        {"three values", 40, 12, [](int x) { return 100 + 100 * (x % 3); }},
        {"too few rows", 40, 6, [](int x) { return 100 + x; }},
        {"too few columns", 4, 12, [](int x) { return 100 + x; }},
    };
    for (const Case& c : cases) {
        imagefiles::WorkingImage image = fields(
            c.width, c.height, [](int) { return 300; }, c.odd);
        const imagefiles::Plane before = image.planeRed;
        EXPECT_FALSE(fitOddToEvenRows(image.planeRed, c.width, c.height)) << c.name;
        matchFieldsBmes(image);
        EXPECT_EQ(image.planeRed, before) << c.name;
    }
}

TEST(MatchFields, WorksOnAMonochromeImageOnlyAndWithoutAPlaneDoesNothing) {
    imagefiles::WorkingImage mono = fields(
        40, 12, [](int x) { return 200 + 10 * x; }, [](int x) { return 100 + 5 * x; });
    mono.meta.twainExposureTimes = {0.0, 2.0, 3.0};  // factor 2: the CS method alone restores
    // Doubling 100 + 5x gives exactly 200 + 10x, at most 590 and so below the limit. Any later fit
    // then starts from rows that already agree.
    matchFields(mono);
    for (int x = 0; x < 40; ++x) EXPECT_NEAR(pixel(mono, x, 1), 200 + 10 * x, 1) << x;

    imagefiles::WorkingImage colour = test::makeImage(
        40, 1, imagefiles::Plane(40, 100), imagefiles::Plane(40, 7), imagefiles::Plane(40, 7));
    matchFields(colour);
    EXPECT_EQ(colour.planeRed, imagefiles::Plane(40, 100));

    imagefiles::WorkingImage empty;
    // The size promises 480 pixels but the plane is empty, so both methods must look at the plane
    // itself before they index it.
    empty.imageWidth = 40;
    empty.imageHeight = 12;
    matchFieldsCs(empty);
    matchFieldsBmes(empty);
    EXPECT_TRUE(empty.planeRed.empty());
}

TEST(MatchCommand, MatchesShowsAndLogsEvenForAColourImage) {
    nj::test::TestHost host;
    int shown = 0;
    imagefiles::WorkingImage colour =
        test::makeImage(2, 2, {1, 2, 3, 4}, {1, 1, 1, 1}, {1, 1, 1, 1});
    // The colour planes stay as they are, yet the display callback and the log line still come
    // once each. A wait cursor depth of 0 afterwards means that each one begun was also ended.
    matchCsThenBmesCommand({colour, host, [&] { ++shown; }});
    EXPECT_EQ(colour.planeRed, (imagefiles::Plane{1, 2, 3, 4}));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"Fields matched"}));
    EXPECT_EQ(host.waitCursorDepth, 0);

    EXPECT_TRUE(matchCsThenBmesRule(colour).enabled);
    colour.meta.imageValid = false;
    EXPECT_FALSE(matchCsThenBmesRule(colour).enabled);
}

}  // namespace
}  // namespace nj::calibration
