// The guide-star search: its exact sums against the plain definition on
// random images from 8-bit to wide values, at the borders and with darks,
// by every method, and its answers against the straightforward search.
#include "guiding/guidestarsearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture/alignedstack.h"

namespace nj::guiding {
namespace {

// Checks the guide-star search, by each method in this list, against slower references.
// guideShiftSums must return the same sums in the same order as plainSums, and findGuideShift the
// same offset as capture::findPatchOffset. Each check takes a reference patch from an image, then
// searches for it in that image or a different one. Where the numbers are too large,
// guideShiftSums returns no value and findGuideShift must still answer. The images come from fixed
// seeds, so a failure can be repeated.
constexpr GuideSearchMethod methods[] = {GuideSearchMethod::fastest,
                                         GuideSearchMethod::thirtyTwoBit};

// The sum of squared differences at every shift, one cell at a time.
std::vector<std::int64_t> plainSums(const imagefiles::WorkingImage& image,
                                    const capture::ReferencePatch& patch,
                                    const std::vector<std::int32_t>* dark, int range) {
    const int h = patch.halfSize, side = 2 * h + 1;
    std::vector<std::int64_t> sums;
    // The order of the loops fixes the order of the result, since the vectors are compared element
    // by element: shift (dx, dy) stands at (dy + range) * (2 * range + 1) + dx + range. With range
    // 8 there are 289 sums and the zero shift is number 144.
    for (int dy = -range; dy <= range; ++dy)
        for (int dx = -range; dx <= range; ++dx) {
            std::int64_t sum = 0;
            for (int j = -h; j <= h; ++j)
                for (int i = -h; i <= h; ++i) {
                    const std::size_t k = static_cast<std::size_t>(j + h) * side + (i + h);
                    const int x = patch.centreX + i + dx, y = patch.centreY + j + dy;
                    // A cell outside the reference or the current image is left out, not counted
                    // as a zero pixel, so shifts near a border add up fewer squares.
                    if (!patch.inside[k] || x < 0 || y < 0 || x >= image.imageWidth ||
                        y >= image.imageHeight)
                        continue;
                    const std::size_t at = static_cast<std::size_t>(y) * image.imageWidth + x;
                    // This is the patch value minus (pixel - dark): a pixel of 200 with a dark of
                    // 3 counts as 197. Widening the first operand makes the whole expression
                    // 64-bit, so wide values cannot overflow before squaring.
                    const std::int64_t d = std::int64_t{patch.values[k]} - image.planeRed[at] +
                                           (dark ? (*dark)[at] : 0);
                    sum += d * d;
                }
            sums.push_back(sum);
        }
    return sums;
}

// Values in [low, high]: half of them low or high themselves, so that the
// extremes meet each other, the rest uniform.
imagefiles::WorkingImage randomImage(int width, int height, std::int64_t low, std::int64_t high,
                                     std::uint64_t seed) {
    imagefiles::WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.planeRed.resize(static_cast<std::size_t>(width) * height);
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    for (auto& v : image.planeRed) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t r = seed >> 20;
        // The lowest two bits of r choose the case and r / 4 supplies the value, so the two do not
        // depend on the same bits. With low 0 and span 256, r = 1030 has remainder 2 and gives 257
        // % 256 = 1.
        v = static_cast<std::int32_t>(r % 4 == 0 ? low
                                      : r % 4 == 1
                                          ? high
                                          : low + static_cast<std::int64_t>((r / 4) % span));
    }
    return image;
}

TEST(GuideStarSearch, SumsAreTheExactSquaredDifferencesOfEveryShift) {
    // Differences of 65535 have squares that still fit in 32 unsigned bits; 65536 squared is 2^32
    // and does not. Near the limit, differences stay below 2^29 and half size 2 gives 25 cells, so
    // a sum stays below 25 * 2^58, which is under 2^63.
    const struct Case {
        const char* what;
        std::int64_t low, high;
        int half, range, x, y;
        int dark;  // subtracted from every pixel
    } cases[] = {
        {"8-bit", 0, 255, 6, 8, 30, 25, 0},
        {"8-bit with a dark", 0, 255, 6, 8, 30, 25, 3},
        {"16-bit, the whole span", 0, 65535, 20, 3, 30, 25, 0},
        {"one more than 16 bits", 0, 65536, 20, 3, 30, 25, 0},
        {"16-bit span far from zero", 100000000, 100065535, 20, 3, 30, 25, 0},
        {"negative after the dark", -20000, 20000, 12, 4, 30, 25, 30000},
        {"products widened every second block", 0, 40000, 20, 3, 30, 25, 0},
        {"values near the limit", -(1 << 28), (1 << 28) - 1, 2, 3, 30, 25, 0},
        {"top left corner", 0, 4095, 10, 8, 2, 3, 0},
        {"bottom right corner", 0, 4095, 10, 8, 59, 49, 0},
        {"beyond the image", 0, 4095, 10, 8, 45, 20, 0},
        {"a flat image", 7, 7, 6, 8, 30, 25, 0},
    };
    for (const Case& c : cases) {
        const imagefiles::WorkingImage reference = randomImage(60, 50, c.low, c.high, 11);
        const std::vector<std::int32_t> dark(3000, c.dark);
        const std::vector<std::int32_t>* darkUsed = c.dark ? &dark : nullptr;
        const capture::ReferencePatch patch =
            capture::takeReferencePatch(reference, c.x, c.y, c.half, darkUsed);
        // The reference itself (the patch matches at no shift) and another image.
        const imagefiles::WorkingImage other = randomImage(60, 50, c.low, c.high, 12);
        for (const imagefiles::WorkingImage* current : {&reference, &other}) {
            const std::vector<std::int64_t> expected =
                plainSums(*current, patch, darkUsed, c.range);
            for (const GuideSearchMethod method : methods) {
                const auto sums = guideShiftSums(*current, patch, darkUsed, c.range, method);
                // This must be an ASSERT: the next line dereferences the optional, which is
                // undefined when it is empty.
                ASSERT_TRUE(sums.has_value()) << c.what;
                EXPECT_EQ(*sums, expected) << c.what << ", method " << static_cast<int>(method);
            }
        }
    }
}

// Values whose squares or sums could overflow 64 bits.
TEST(GuideStarSearch, ValuesBeyondTheIntegerSearchFallBackToTheStraightforwardOne) {
    // In the second case differences reach 2^28, their squares 2^56, and the 17 * 17 = 289 cells
    // can add up to more than 2^63.
    const struct Case {
        const char* what;
        std::int64_t low, high;
        int half;
        std::int32_t planted;  // one pixel of this value, when not 0
    } cases[] = {
        {"one value of 2^29", 0, 255, 5, 1 << 29},
        {"sums beyond 63 bits", -(1 << 27), 1 << 27, 8, 0},
    };
    for (const Case& c : cases) {
        imagefiles::WorkingImage image = randomImage(40, 40, c.low, c.high, 5);
        const capture::ReferencePatch patch =
            capture::takeReferencePatch(image, 20, 20, c.half, nullptr);
        // Planted after the patch was taken, so only the searched image holds the value. The pixel
        // is (21, 20), one to the right of the patch centre.
        if (c.planted) image.planeRed[20 * 40 + 21] = c.planted;
        EXPECT_FALSE(guideShiftSums(image, patch, nullptr, 8).has_value()) << c.what;
        const capture::AlignOffset plain =
            capture::findPatchOffset(image, patch, nullptr, {0, 0}, 8);
        for (const GuideSearchMethod method : methods) {
            const capture::AlignOffset shift = findGuideShift(image, patch, nullptr, 8, method);
            EXPECT_EQ(shift.dx, plain.dx) << c.what;
            EXPECT_EQ(shift.dy, plain.dy) << c.what;
        }
    }
}

TEST(GuideStarSearch, AgreesWithTheStraightforwardSearchIncludingTiesAndBorders) {
    for (const GuideSearchMethod method : methods) {
        imagefiles::WorkingImage image;
        image.imageWidth = 60;
        image.imageHeight = 50;
        image.planeRed.resize(3000);
        std::uint32_t seed = 7;
        for (auto& v : image.planeRed)
            v = static_cast<std::int32_t>((seed = seed * 1103515245u + 12345u) >> 24);
        std::vector<std::int32_t> dark(3000, 3);
        const struct { int x, y; } centres[] = {{30, 25}, {4, 3}, {57, 48}, {12, 40}};
        for (const auto& c : centres) {
            const capture::ReferencePatch patch =
                capture::takeReferencePatch(image, c.x, c.y, 6, &dark);
            imagefiles::WorkingImage moved = image;
            // Moves the picture 2 to the right and 3 down, wrapping round the edges: pixel (30,
            // 25) comes from (28, 22). Adding 58 and 47 instead of subtracting 2 and 3 keeps the
            // indices from going negative.
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 60; ++x)
                    moved.planeRed[y * 60 + x] =
                        image.planeRed[((y + 47) % 50) * 60 + (x + 58) % 60];
            for (const imagefiles::WorkingImage* img : {&image, &moved}) {
                const capture::AlignOffset fast = findGuideShift(*img, patch, &dark, 8, method);
                const capture::AlignOffset plain =
                    capture::findPatchOffset(*img, patch, &dark, {0, 0}, 8);
                EXPECT_EQ(fast.dx, plain.dx) << c.x << "," << c.y;
                EXPECT_EQ(fast.dy, plain.dy) << c.x << "," << c.y;
            }
        }
        // A flat image: every offset ties, the first (-8, -8) wins.
        imagefiles::WorkingImage flat;
        // The patch spans 15 to 25 and shifts by up to 8, so it stays within 7 to 33 and no cell
        // is left out. Each sum is therefore a full sum of zero, and a search that let a later
        // equal sum win would answer (8, 8).
        flat.imageWidth = 40;
        flat.imageHeight = 40;
        flat.planeRed.assign(1600, 5);
        const capture::AlignOffset tie = findGuideShift(
            flat, capture::takeReferencePatch(flat, 20, 20, 5, nullptr), nullptr, 8, method);
        EXPECT_EQ(tie.dx, -8);
        EXPECT_EQ(tie.dy, -8);
    }
}

}  // namespace
}  // namespace nj::guiding
