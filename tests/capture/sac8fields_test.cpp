/*
 * Checks two ways of making a full image from interlaced fields: interleaveFields merges two
 * frames row by row, and fillSingleField rebuilds the missing rows of one. The first works on raw
 * frames with the bottom row first and returns nothing when the two do not match. The second
 * changes a WorkingImage in place, whose rows run top first. Row values are chosen so that each
 * result shows which row it came from.
 */
#include "capture/sac8fields.h"

#include <gtest/gtest.h>

#include "tests/support/testimages.h"

namespace nj::capture {
namespace {

// An 8-bit grey frame of one pixel per row whose file rows hold base + r.
imagefiles::DibFrame column(int height, int base) {
    imagefiles::DibFrame frame;
    frame.width = 1;
    frame.height = height;
    frame.bitsPerPixel = 8;
    // One byte per row without padding. With base 200 and at most five rows the values stay below
    // 256, so the cast loses nothing.
    for (int r = 0; r < height; ++r) frame.pixels.push_back(static_cast<std::uint8_t>(base + r));
    return frame;
}

// Even file rows are copied from the same row of the second field, and odd row r takes row r + 1
// of the first. At height 5, row 1 becomes 102 and row 3 becomes 104. At height 4, row 3 has no
// row 4 to take, so it keeps 103.
TEST(Sac8Interleave, OddRowsComeFromTheNextRowOfTheFirstAndEvenRowsFromTheSecond) {
    struct Case {
        const char* name;
        int height;
        std::vector<std::uint8_t> expected;  // file rows, bottom first
    };
    // First field 100 + r, second 200 + r.
    const Case cases[] = {
        {"odd height", 5, {200, 102, 202, 104, 204}},
        {"even height: the last odd row keeps its own row", 4, {200, 102, 202, 103}},
        {"one row", 1, {200}},
    };
    for (const Case& c : cases) {
        const auto both = interleaveFields(column(c.height, 100), column(c.height, 200));
        ASSERT_TRUE(both) << c.name;
        EXPECT_EQ(both->pixels, c.expected) << c.name;
        EXPECT_EQ(both->height, c.height) << c.name;
    }
}

TEST(Sac8Interleave, RowsOfSeveralBytesMoveWhole) {
    imagefiles::DibFrame first;
    first.width = 2;
    first.height = 2;
    first.bitsPerPixel = 24;
    // Two rows of 2 x 3 = 6 bytes. Row 0 comes from the second frame, each byte 100 higher, and
    // row 1 is the last odd row and so keeps the bytes 7 to 12 of the first.
    first.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    imagefiles::DibFrame second = first;
    for (auto& b : second.pixels) b += 100;
    const auto both = interleaveFields(first, second);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->pixels,
              (std::vector<std::uint8_t>{101, 102, 103, 104, 105, 106, 7, 8, 9, 10, 11, 12}));
}

TEST(Sac8Interleave, FieldsOfDifferentFormRefused) {
    imagefiles::DibFrame taller = column(4, 0);
    EXPECT_FALSE(interleaveFields(column(3, 0), taller));
    imagefiles::DibFrame wider = column(3, 0);
    wider.bitsPerPixel = 16;
    EXPECT_FALSE(interleaveFields(column(3, 0), wider));
    // The header still says three rows but only two bytes remain, so the data size has to be
    // checked as well as the form.
    imagefiles::DibFrame shortData = column(3, 0);
    shortData.pixels.pop_back();
    EXPECT_FALSE(interleaveFields(column(3, 0), shortData));
}

// Rows count from 0 at the top, and the even ones are rebuilt from the odd ones, whatever they
// held before. Row 0 has no row above and copies row 1. Row 2 of the first case is (10 + 21) / 2 =
// 15, with the half dropped, and the 99 vanishes.
TEST(Sac8SingleField, EvenRowsTakeTheMeanOfTheirNeighbours) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> rows;  // one column, top first
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {"even height", {9, 10, 99, 21, 99, 40}, {10, 10, 15, 21, 30, 40}},
        {"odd height: the last row takes the one above", {0, 7, 0, 3, 5}, {7, 7, 5, 3, 3}},
        {"one row is left alone", {4}, {4}},
    };
    for (const Case& c : cases) {
        imagefiles::WorkingImage image =
            test::makeImage(1, static_cast<int>(c.rows.size()), c.rows);
        fillSingleField(image);
        EXPECT_EQ(image.planeRed, c.expected) << c.name;
    }
}

TEST(Sac8SingleField, FillsEveryColourPlane) {
    imagefiles::WorkingImage image =
        test::makeImage(2, 3, {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}, {0, 0, 8, 8, 0, 0});
    fillSingleField(image);
    EXPECT_EQ(image.planeRed, (std::vector<std::int32_t>{3, 4, 3, 4, 3, 4}));
    EXPECT_EQ(image.planeGreen, (std::vector<std::int32_t>{30, 40, 30, 40, 30, 40}));
    EXPECT_EQ(image.planeBlue, (std::vector<std::int32_t>{8, 8, 8, 8, 8, 8}));
}

}  // namespace
}  // namespace nj::capture
