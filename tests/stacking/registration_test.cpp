#include "stacking/registration.h"

#include <gtest/gtest.h>

#include <vector>

namespace nj::stacking {
namespace {

// A plane of width x height with a given background and single bright pixels.
struct TestPlane {
    int width;
    int height;
    std::vector<std::int32_t> pixels;
    TestPlane(int w, int h, std::int32_t background = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, background) {}
    std::int32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    PlaneView view() const { return {pixels.data(), width, height}; }
    // A small star: a peak with a ring of half its value around it.
    void star(int x, int y, std::int32_t peak) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < width && y + dy < height)
                    at(x + dx, y + dy) += (dx == 0 && dy == 0) ? peak : peak / 2;
    }
};

TEST(RefineStarPosition, MovesAClickBesideAStarOntoItsPeak) {
    TestPlane plane(30, 30, 10);
    plane.star(14, 12, 1000);
    EXPECT_EQ(RefineStarPosition(plane.view(), 16, 12), (PixelPoint{14, 12}));
    EXPECT_EQ(RefineStarPosition(plane.view(), 12, 14), (PixelPoint{14, 12}));
    EXPECT_EQ(RefineStarPosition(plane.view(), 14, 12), (PixelPoint{14, 12}));
}

TEST(RefineStarPosition, StaysAtTheClickOnAFlatImage) {
    TestPlane plane(40, 40, 50);
    EXPECT_EQ(RefineStarPosition(plane.view(), 20, 20), (PixelPoint{20, 20}));
}

TEST(RefineStarPosition, ReachesOnlyThreePixels) {
    TestPlane plane(30, 30, 0);
    plane.star(20, 10, 1000);
    // Four pixels away the star lies outside the candidates; the candidate
    // nearest to it (three pixels over) sees most of its light.
    EXPECT_EQ(RefineStarPosition(plane.view(), 16, 10), (PixelPoint{19, 10}));
}

TEST(RefineStarPosition, KeepsTheFirstOfTwoEqualPeaks) {
    TestPlane plane(30, 30, 0);
    plane.star(13, 10, 1000);
    plane.star(17, 10, 1000);
    // Symmetric about the click: the left one is met first (columns ascend).
    EXPECT_EQ(RefineStarPosition(plane.view(), 15, 10), (PixelPoint{13, 10}));
    // One above the other: the upper one (rows ascend).
    TestPlane column(30, 30, 0);
    column.star(10, 13, 1000);
    column.star(10, 17, 1000);
    EXPECT_EQ(RefineStarPosition(column.view(), 10, 15), (PixelPoint{10, 13}));
}

TEST(RefineStarPosition, LeavesOutPixelsBeyondTheEdge) {
    TestPlane plane(12, 12, 0);
    plane.star(1, 1, 1000);
    EXPECT_EQ(RefineStarPosition(plane.view(), 2, 3), (PixelPoint{1, 1}));
    plane.star(10, 10, 1000);
    EXPECT_EQ(RefineStarPosition(plane.view(), 8, 9), (PixelPoint{10, 10}));
}

// A textured plane: every pixel differs from its neighbours.
TestPlane textured(int width, int height, int seed = 7) {
    TestPlane plane(width, height);
    std::uint32_t state = static_cast<std::uint32_t>(seed);
    for (auto& v : plane.pixels) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<std::int32_t>(state >> 20);  // 0..4095
    }
    return plane;
}

// The same content moved right by dx and down by dy; uncovered pixels 0.
TestPlane moved(const TestPlane& source, int dx, int dy) {
    TestPlane plane(source.width, source.height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            if (x - dx >= 0 && y - dy >= 0 && x - dx < source.width && y - dy < source.height)
                plane.at(x, y) =
                    source.pixels[static_cast<std::size_t>(y - dy) * source.width + x - dx];
    return plane;
}

struct ShiftCase {
    int dx, dy;        // how far the content moved
    int range;         // search range in x and y
    int cx, cy;        // reference point
    PixelPoint found;  // expected answer
};

TEST(MatchArea, FindsHowFarTheContentMoved) {
    const TestPlane reference = textured(60, 50);
    const ShiftCase cases[] = {
        {0, 0, 5, 30, 25, {0, 0}},     {3, -2, 5, 30, 25, {3, -2}},
        {-4, 4, 5, 30, 25, {-4, 4}},   {5, -5, 5, 30, 25, {5, -5}},  // on the search limit
        {-5, 5, 5, 30, 25, {-5, 5}},                                 // the other limit
        {2, 1, 5, 3, 2, {2, 1}},        // reference point by the top-left corner
        {-2, -1, 5, 57, 48, {-2, -1}},  // and by the bottom-right corner
    };
    for (const ShiftCase& c : cases) {
        const ReferenceArea area = cutReferenceArea(reference.view(), c.cx, c.cy, 10, 8);
        const TestPlane current = moved(reference, c.dx, c.dy);
        EXPECT_EQ(MatchArea(area, current.view(), c.range, c.range), c.found)
            << "moved " << c.dx << "," << c.dy << " at " << c.cx << "," << c.cy;
    }
}

TEST(MatchArea, DoesNotLookBeyondTheSearchRange) {
    const TestPlane reference = textured(60, 50);
    const ReferenceArea area = cutReferenceArea(reference.view(), 30, 25, 10, 8);
    // Moved 4 pixels: a range of 3 cannot reach it and gives some other shift.
    const PixelPoint found = MatchArea(area, moved(reference, 4, 0).view(), 3, 3);
    EXPECT_LE(std::abs(found.x), 3);
    EXPECT_LE(std::abs(found.y), 3);
    EXPECT_NE(found, (PixelPoint{4, 0}));
}

TEST(MatchArea, KeepsTheFirstOfEqualMatches) {
    // A plane of vertical stripes two pixels apart: every even dx matches alike.
    TestPlane stripes(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) stripes.at(x, y) = (x % 2) ? 100 : 0;
    const ReferenceArea area = cutReferenceArea(stripes.view(), 20, 15, 6, 6);
    // dy has no effect inside the plane; the first row (dy = -2) and first even dx win.
    EXPECT_EQ(MatchArea(area, stripes.view(), 2, 2), (PixelPoint{-2, -2}));
}

TEST(MatchArea, ExactForSumsOfThirtyTwoBits) {
    // Values near the int32 limits: differences and squares leave 64 bits,
    // and the search still finds the shift.
    TestPlane reference = textured(40, 40, 3);
    for (auto& v : reference.pixels) v = (v - 2048) * 1000000;
    const ReferenceArea area = cutReferenceArea(reference.view(), 20, 20, 8, 8);
    EXPECT_EQ(MatchArea(area, moved(reference, -3, 2).view(), 4, 4), (PixelPoint{-3, 2}));
}

TEST(MatchArea, OneUnitDecidesBetweenTwoShifts) {
    // Two candidate shifts whose sums, near 6.4e17, differ by one unit: a
    // double could not tell them apart.
    constexpr std::int32_t peak = 800000000;
    TestPlane plane(21, 1, 0);
    plane.at(10, 0) = peak;
    const ReferenceArea area = cutReferenceArea(plane.view(), 10, 0, 3, 0);
    TestPlane current(21, 1, 0);
    current.at(9, 0) = peak;   // matches at dx = -1 ...
    current.at(11, 0) = peak;  // ... and at dx = +1, each leaving the other peak over
    current.at(14, 0) = 1;     // seen only by dx = +1
    EXPECT_EQ(MatchArea(area, current.view(), 2, 0), (PixelPoint{-1, 0}));
    current.at(14, 0) = 0;
    current.at(6, 0) = 1;  // seen only by dx = -1
    EXPECT_EQ(MatchArea(area, current.view(), 2, 0), (PixelPoint{1, 0}));
}

TEST(MatchArea, NothingBelowTheStartGivesNoShift) {
    TestPlane bright(30, 30, 0);
    TestPlane other(30, 30, 2000000000);
    const ReferenceArea area = cutReferenceArea(bright.view(), 15, 15, 10, 10);
    // Each sum is 441 * 4e18, above the automatic start of 1e21.
    EXPECT_EQ(MatchArea(area, other.view(), 2, 2, autoSearchStart), (PixelPoint{0, 0}));
    EXPECT_EQ(MatchArea(area, other.view(), 2, 2, manualSearchStart), (PixelPoint{-2, -2}));
}

TEST(CutReferenceArea, MarksTheCellsInsideTheImage) {
    const TestPlane plane = textured(20, 10);
    const ReferenceArea area = cutReferenceArea(plane.view(), 2, 8, 4, 3);
    EXPECT_EQ(area.firstU, -2);
    EXPECT_EQ(area.lastU, 4);
    EXPECT_EQ(area.firstV, -3);
    EXPECT_EQ(area.lastV, 1);
    EXPECT_EQ(area.values[(0 + 3) * 9 + (1 + 4)], plane.pixels[8 * 20 + 3]);
    EXPECT_EQ(area.values[0], 0);  // (-4, -3) lies left of the image
}

}  // namespace
}  // namespace nj::stacking
