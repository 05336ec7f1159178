/*
 * Checks the operations on a WorkingImage: default masks and palette, buffer allocation, choosing
 * and storing AVI frames, and the focus figure with its history. Each test builds its own image,
 * sets size and colour mode by hand, calls free functions that change it in place, and compares
 * the planes with small hand-computed values. Size and colour mode have to be set before
 * allocateImage, which sizes the planes from them, and the AVI store tests allocate before they
 * store.
 */
#include <gtest/gtest.h>

#include <climits>

#include "capture/brightestframe.h"
#include "capture/imageops.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;

TEST(WorkingImageDefaults, IdentityPaletteAndMasksOfTheDefaultTexts) {
    const WorkingImage image;
    EXPECT_EQ(image.imageWidth, 1392);
    EXPECT_EQ(image.imageHeight, 1040);
    EXPECT_EQ(image.paletteTable[red][0], 0);
    // The default palette is the identity, so a pixel value that is looked up in it comes back
    // unchanged.
    EXPECT_EQ(image.paletteTable[red][200], 200);
    EXPECT_EQ(image.paletteTable[red][255], 255);
    EXPECT_TRUE(image.planeRed.empty());

    struct Expected {
        MaskWidth width;
        std::uint32_t mask[3];
        std::uint32_t shift[3];
    };
    // Each row holds mask and shift for red, green and blue in that order. In the 16-bit row each
    // channel has five bits: 0x7C00 covers bits 14 to 10, hence shift 10, and bit 15 belongs to no
    // channel.
    const Expected expected[] = {{mask16, {0x7C00, 0x03E0, 0x001F}, {10, 5, 0}},
                                 {mask24, {0xFF0000, 0x00FF00, 0x0000FF}, {16, 8, 0}},
                                 {mask32, {0xFF0000, 0x00FF00, 0x0000FF}, {16, 8, 0}}};
    for (const Expected& e : expected) {
        for (int c = red; c <= blue; ++c) {
            EXPECT_EQ(image.channelMask[c][e.width], e.mask[c]) << e.width << "/" << c;
            EXPECT_EQ(image.channelShift[c][e.width], e.shift[c]) << e.width << "/" << c;
        }
    }
}

TEST(ChannelMasks, ShiftIsTheLowestBitOfEachLetter) {
    WorkingImage image;
    // The first letter stands for bit 15. Red therefore owns bits 14, 12 and 11: 0x4000 + 0x1000 +
    // 0x0800 = 0x5800, and its shift is 11, the lowest of them, although bit 13 lies unused in
    // between.
    image.colourMaskText[mask16] = "gr0rrbbb00000000";  // scattered red bits
    deriveChannelMasks(image);
    EXPECT_EQ(image.channelMask[red][mask16], 0x5800u);
    EXPECT_EQ(image.channelShift[red][mask16], 11u);
    EXPECT_EQ(image.channelMask[green][mask16], 0x8000u);
    EXPECT_EQ(image.channelShift[green][mask16], 15u);
    EXPECT_EQ(image.channelMask[blue][mask16], 0x0700u);
    EXPECT_EQ(image.channelShift[blue][mask16], 8u);
}

TEST(PaletteTable, MonochromeReloadSumsTheEntryAndKeepsTheOtherRows) {
    WorkingImage image;
    // Marks the green row, which starts as the identity, so that a reload touching more than the
    // red row would show up below.
    image.paletteTable[green][7] = 42;
    std::vector<std::array<std::uint8_t, 4>> table(256, {0, 0, 0, 0});
    // Only the first three bytes count: 255 + 255 + 255 = 765, and the fourth, 9, is left out.
    // Table entries therefore go beyond the range of a byte.
    table[7] = {255, 255, 255, 9};
    reloadPaletteTable(image, table);
    EXPECT_EQ(image.paletteTable[red][7], 765);
    // Entry 8 was 8 in the identity palette. The zero shows that the whole red row is replaced,
    // not just the entries with a value.
    EXPECT_EQ(image.paletteTable[red][8], 0);
    EXPECT_EQ(image.paletteTable[green][7], 42);
}

TEST(Allocation, PlanesAndBuffersFollowSizeAndColour) {
    WorkingImage image;
    image.imageWidth = 7;
    image.imageHeight = 5;
    image.colourImages = true;
    // 7 x 5 gives 35 elements per plane, while the byte buffers take four bytes per pixel, 35 x 4
    // = 140. The second argument asks for the second frame buffer.
    ASSERT_EQ(allocateImage(image, true), AllocFailure::none);
    for (int c = red; c <= blue; ++c) EXPECT_EQ(image.plane(c).size(), 35u);
    EXPECT_EQ(image.frameBuffer.size(), 140u);
    EXPECT_EQ(image.scratchBuffer.size(), 140u);
    EXPECT_EQ(image.secondFrameBuffer.size(), 140u);

    // Allocating again on the same image must also release what the new mode does not use: green,
    // blue and the second frame buffer held data a moment ago and have to end up empty.
    image.colourImages = false;
    ASSERT_EQ(allocateImage(image, false), AllocFailure::none);
    EXPECT_EQ(image.planeRed.size(), 35u);
    EXPECT_TRUE(image.planeGreen.empty());
    EXPECT_TRUE(image.planeBlue.empty());
    EXPECT_TRUE(image.secondFrameBuffer.empty());

    ASSERT_EQ(allocateStackPlanes(image), AllocFailure::none);
    EXPECT_EQ(image.stackRed.size(), 35u);
}

TEST(Allocation, ImpossibleSizeFailsAndLeavesTheBufferEmpty) {
    Plane plane(10);
    // A failed reallocation does not keep the ten old elements, so a caller has to treat the
    // buffer as gone once false comes back.
    EXPECT_FALSE(reallocate(plane, SIZE_MAX));
    EXPECT_TRUE(plane.empty());
    ByteBuffer bytes(10);
    EXPECT_FALSE(reallocate(bytes, SIZE_MAX));
    EXPECT_TRUE(bytes.empty());

    WorkingImage image;
    image.imageWidth = INT_MAX;
    image.imageHeight = INT_MAX;
    // The result names the first buffer that could not be had, and allocFailureMessage turns that
    // value into the text for the user.
    EXPECT_EQ(allocateImage(image, false), AllocFailure::planeRed);
    EXPECT_TRUE(image.planeRed.empty());
    EXPECT_EQ(allocFailureMessage(AllocFailure::planeRed),
              "You have insufficient memory available for the image size (99)");
    // Two negative sides multiply to a harmless-looking 16, so a check of the product alone would
    // let this size through.
    image.imageWidth = -4;
    image.imageHeight = -4;
    EXPECT_EQ(allocateImage(image, false), AllocFailure::planeRed);
}

// A 2 x 2 AVI frame, bottom row first.
BitmapFrameView aviFrame(int bits, const std::vector<std::uint8_t>& pixels) {
    return {2, 2, bits, pixels};
}

TEST(AviFrames, BrightnessSumsEveryPixelByte) {
    // The first pixel adds 3 x 255 = 765 and the bytes 1 to 9 add 45. The total exceeds 255, so
    // the sum must not be kept in a byte.
    const std::vector<std::uint8_t> pixels{255, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(frameBrightness(aviFrame(24, pixels)), 765u + 45u);
}

TEST(AviFrames, EqualBrightnessKeepsTheEarlierFrame) {
    BrightestFrame pick;
    EXPECT_TRUE(pick.offer(0, 50));
    EXPECT_TRUE(pick.offer(1, 80));
    // A frame wins only when it is strictly brighter, so the second 80 is turned down and frame 1
    // stays the winner.
    EXPECT_FALSE(pick.offer(2, 80));
    EXPECT_FALSE(pick.offer(3, 10));
    EXPECT_EQ(pick.winner(), 1);
}

TEST(AviFrames, StoreReplacesThePlanesBottomUp) {
    WorkingImage image;
    image.imageWidth = 2;
    image.imageHeight = 2;
    image.colourImages = true;
    ASSERT_EQ(allocateImage(image, false), AllocFailure::none);
    // Fills the planes with a value no byte can hold, so that adding to the old content instead of
    // replacing it would be noticed.
    for (int c = red; c <= blue; ++c) image.plane(c).assign(4, 1000);

    const std::vector<std::uint8_t> bgr{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(storeAviFrame(image, aviFrame(24, bgr)));
    // Bytes come as blue, green, red, and the bottom row comes first. The plane's top row is thus
    // taken from bytes 7 to 12, whose reds are 9 and 12, followed by 3 and 6 from the bottom row.
    EXPECT_EQ(image.planeRed, (Plane{9, 12, 3, 6}));
    EXPECT_EQ(image.planeGreen, (Plane{8, 11, 2, 5}));
    EXPECT_EQ(image.planeBlue, (Plane{7, 10, 1, 4}));

    const std::vector<std::uint8_t> grey{1, 2, 3, 4};
    ASSERT_TRUE(storeAviFrame(image, aviFrame(8, grey)));
    // In colour mode an 8-bit frame reaches the blue plane too, with its two rows swapped in the
    // same way.
    EXPECT_EQ(image.planeBlue, (Plane{3, 4, 1, 2}));

    image.colourImages = false;
    ASSERT_TRUE(storeAviFrame(image, aviFrame(24, bgr)));
    // Without colour the three bytes of a pixel are summed into the red plane: 7 + 8 + 9 = 24 for
    // the top-left pixel, and 1 + 2 + 3 = 6 for the first one in the file.
    EXPECT_EQ(image.planeRed, (Plane{24, 33, 6, 15}));
}

TEST(AviFrames, OtherBitCountsOrSizesLeaveThePlanesUnchanged) {
    WorkingImage image;
    image.imageWidth = 2;
    image.imageHeight = 2;
    ASSERT_EQ(allocateImage(image, false), AllocFailure::none);
    image.planeRed.assign(4, 7);
    // Sixteen bytes are enough for 2 x 2 pixels even at 32 bits, so the refusals below are not
    // caused by missing data.
    const std::vector<std::uint8_t> pixels(16, 1);
    EXPECT_FALSE(storeAviFrame(image, aviFrame(32, pixels)));
    EXPECT_FALSE(storeAviFrame(image, aviFrame(16, pixels)));
    // 4 x 1 has the same four pixels as 2 x 2, so width and height must be compared separately and
    // not through their product.
    EXPECT_FALSE(storeAviFrame(image, {4, 1, 8, pixels}));
    EXPECT_EQ(image.planeRed, Plane(4, 7));
}

TEST(FocusAid, SumsSquaredDifferencesInsideTheFirstRowAndColumn) {
    WorkingImage image;
    image.imageWidth = 3;
    image.imageHeight = 2;
    image.planeRed = {1, 2, 4,  //
                      3, 7, 5};
    // (1,1): (7-3)^2 + (7-2)^2 = 41; (2,1): (5-7)^2 + (5-4)^2 = 5.
    EXPECT_DOUBLE_EQ(focusValue(image), 46.0);

    image.planeRed = {INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    EXPECT_DOUBLE_EQ(focusValue(image), 0.0);  // the top-left pixel is never compared
}

TEST(FocusAid, HistoryWrapsAtHalfTheWidthAndKeepsTheExtremes) {
    WorkingImage image;
    image.imageWidth = 6;
    resetFocusHistory(image);
    // Half of width 6 gives three slots. The smallest value starts at the huge 1e21 so that the
    // first recorded value takes its place.
    ASSERT_EQ(image.focus.values.size(), 3u);
    EXPECT_EQ(image.focus.smallest, 1e21);
    for (double v : {5.0, 9.0, 2.0, 7.0}) recordFocusValue(image, v);
    // The fourth value, 7, wraps round and overwrites the 5 in slot 0, leaving slot 1 as the next
    // to be written.
    EXPECT_EQ(image.focus.values, (std::vector<double>{7.0, 9.0, 2.0}));
    EXPECT_EQ(image.focus.writeIndex, 1u);
    EXPECT_EQ(image.focus.largest, 9.0);
    EXPECT_EQ(image.focus.smallest, 2.0);

    image.imageWidth = 1;  // no room for a history, but no fault either
    // 1 / 2 is 0 slots, so recording must not write or wrap the index here, yet it still updates
    // the extremes.
    resetFocusHistory(image);
    recordFocusValue(image, 3.0);
    EXPECT_EQ(image.focus.largest, 3.0);
}

}  // namespace
}  // namespace nj::capture
