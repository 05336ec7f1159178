// The row-by-row star search against the literal one on noisy skies: the
// same stars, the same smoothed values, the same marker room.
#include <gtest/gtest.h>

#include <random>

#include "calibration/starfinder.h"
#include "tests/support/testimages.h"

namespace nj::calibration {
namespace {

// Both low and high can occur. The engine is taken by reference, so successive calls continue one
// sequence and give different planes.
imagefiles::Plane noise(std::mt19937& random, int n, int low, int high) {
    std::uniform_int_distribution<int> value(low, high);
    imagefiles::Plane plane(n);
    for (auto& v : plane) v = value(random);
    return plane;
}

// Compares values exactly, without a tolerance, so the two searches must agree to the last bit.
void expectSameSearch(const imagefiles::WorkingImage& image, int wanted,
                      const std::optional<StarWindow>& window, const char* name) {
    const StarSearch fast = searchStars(image, wanted, window);
    const StarSearch plain = searchStarsPlain(image, wanted, window);
    EXPECT_EQ(fast.markerRoom, plain.markerRoom) << name << " " << wanted;
    // The loop indexes both lists, so a difference in length has to end this helper first.
    ASSERT_EQ(fast.stars.size(), plain.stars.size()) << name << " " << wanted;
    for (std::size_t i = 0; i < fast.stars.size(); ++i) {
        EXPECT_EQ(fast.stars[i].x, plain.stars[i].x) << name;
        EXPECT_EQ(fast.stars[i].y, plain.stars[i].y) << name;
        EXPECT_EQ(fast.stars[i].value, plain.stars[i].value) << name;
    }
}

TEST(StarSearch, RowSearchFindsWhatTheLiteralSearchFinds) {
    // A fixed seed repeats the same skies from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    constexpr int width = 53, height = 41, n = width * height;
    struct Case {
        const char* name;
        imagefiles::WorkingImage image;
    };
    // In the bright case 243 values near 2^31 add up to about 5 x 10^11, far beyond 32 bits, so a
    // narrow running sum would show.
    const Case cases[] = {
        {"faint mono", test::makeImage(width, height, noise(random, n, 0, 300))},
        {"mono around zero", test::makeImage(width, height, noise(random, n, -5000, 5000))},
        // Sums of 81 pixels of three planes near the top of the pixel range.
        {"bright colour",
         test::makeImage(width, height, noise(random, n, 2'000'000'000, 2'147'483'647),
                         noise(random, n, 2'000'000'000, 2'147'483'647),
                         noise(random, n, 2'000'000'000, 2'147'483'647))},
        {"faint colour", test::makeImage(width, height, noise(random, n, 0, 50),
                                         noise(random, n, 0, 50), noise(random, n, 0, 50))},
    };
    for (const Case& c : cases) {
        // 5000 exceeds the 2173 pixels of the image, so that request can't be filled and both
        // searches must stop at the same list.
        for (int wanted : {1, 16, 40, 5000})
            expectSameSearch(c.image, wanted, std::nullopt, c.name);
        // A window limits the search, and the row search has to respect it just as the literal one
        // does.
        expectSameSearch(c.image, 8, StarWindow{20, 30, 12, 9}, c.name);
        expectSameSearch(c.image, 8, StarWindow{0, 0, 12, 9}, c.name);
    }
}

}  // namespace
}  // namespace nj::calibration
