// The guide star a script takes without a click: the brightest star with
// room for the patch and the guide search around it.
#include "app/view/brighteststar.h"

#include <gtest/gtest.h>

#include "tests/support/testimages.h"

namespace nj::app {
namespace {

constexpr int width = 240;
constexpr int height = 200;
constexpr int halfSize = 30;
constexpr int searchRange = 8;

// A flat background with round stars of the given peak at the given places.
struct Spot {
    int x, y, peak;
};
imagefiles::WorkingImage starField(std::initializer_list<Spot> spots) {
    std::vector<std::int32_t> pixels(width * height, 100);
    for (const Spot& s : spots)
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                pixels[(s.y + dy) * width + s.x + dx] += s.peak / (1 + dx * dx + dy * dy);
    return test::makeImage(width, height, std::move(pixels));
}

TEST(BrightestStar, TakesTheBrightestStarWithRoomAroundIt) {
    struct Case {
        const char* name;
        imagefiles::WorkingImage image;
        int x, y;  // -1: none
    };
    const int edge = halfSize + searchRange;  // the nearest a star may lie to a border
    const Case cases[] = {
        {"brighter of two inside", starField({{100, 90, 2000}, {150, 120, 5000}}), 150, 120},
        {"brighter one too near the left border",
         starField({{edge - 4, 100, 9000}, {120, 100, 3000}}), 120, 100},
        {"brighter one too near the bottom",
         starField({{120, height - edge + 2, 9000}, {80, 80, 3000}}), 80, 80},
        {"only stars near the borders", starField({{10, 10, 9000}, {width - 12, 100, 9000}}), -1,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto patch = brightestStarReference(c.image, halfSize, searchRange, nullptr);
        if (c.x < 0) {
            EXPECT_FALSE(patch.has_value());
            continue;
        }
        ASSERT_TRUE(patch.has_value());
        EXPECT_EQ(patch->centreX, c.x);
        EXPECT_EQ(patch->centreY, c.y);
        EXPECT_EQ(patch->halfSize, halfSize);
    }
}

TEST(BrightestStar, AnImageWithoutRoomForThePatchHasNone) {
    const imagefiles::WorkingImage small =
        test::makeImage(60, 60, std::vector<std::int32_t>(3600, 7));
    EXPECT_FALSE(brightestStarReference(small, halfSize, searchRange, nullptr).has_value());
}

}  // namespace
}  // namespace nj::app
