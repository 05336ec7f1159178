/*
 * Checks how single frames are decoded and summed into the planes of a working image. Bitmap
 * frames go through addDibFrame, which picks the decoding from depth, compression and colour
 * count, and clipboard frames go through addClipboardFrame, which splits pixels by the configured
 * channel masks. Colour images get one sum per channel; monochrome images collect everything in
 * planeRed. Since frames accumulate, a test must clear the image before it checks another frame on
 * its own.
 */
#include <gtest/gtest.h>

#include "capture/imageops.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;

// Returns an image with allocated planes at zero. The check is an EXPECT because a fatal assertion
// cannot be used in a function that returns a value.
WorkingImage smallImage(int width, int height, bool colour) {
    WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = colour;
    EXPECT_EQ(allocateImage(image, false), AllocFailure::none);
    clearImage(image, false);
    return image;
}

// Repeats the bytes of one pixel over the whole frame without row padding. pixel must have bits /
// 8 bytes, otherwise the data does not match the declared size.
DibFrame uniformFrame(int width, int height, int bits, std::uint32_t compression,
                      std::uint32_t colours, std::vector<std::uint8_t> pixel) {
    DibFrame f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = bits;
    f.compression = compression;
    f.coloursUsed = colours;
    for (int i = 0; i < width * height; ++i)
        f.pixels.insert(f.pixels.end(), pixel.begin(), pixel.end());
    return f;
}

// Stops at the first wrong element so that one fault gives one message; the caller carries on.
void expectEveryElement(const Plane& plane, std::int32_t value, const char* which) {
    for (std::size_t i = 0; i < plane.size(); ++i) {
        ASSERT_EQ(plane[i], value) << which << " element " << i;
    }
}

struct DecodeCase {
    const char* name;
    int bits;
    std::uint32_t compression;
    std::uint32_t colours;
    std::vector<std::uint8_t> pixel;  // little-endian bytes of one pixel
    bool colour;
    std::int32_t red, green, blue;  // only red for monochrome
};

class FrameDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(FrameDecoding, AddsTheDecodedChannelsToEveryElement) {
    const DecodeCase& c = GetParam();
    WorkingImage image = smallImage(3, 2, c.colour);
    DibFrame frame = uniformFrame(3, 2, c.bits, c.compression, c.colours, c.pixel);
    // Entries other than 5 are black, so a lookup at a wrong index would add nothing and be
    // noticed.
    if (c.colours == 256) {
        frame.colourTable.assign(256, {0, 0, 0, 0});
        frame.colourTable[5] = {1, 2, 3, 0};  // blue, green, red, reserved
    }
    ASSERT_TRUE(addDibFrame(image, frame));
    expectEveryElement(image.planeRed, c.red, "red");
    if (c.colour) {
        expectEveryElement(image.planeGreen, c.green, "green");
        expectEveryElement(image.planeBlue, c.blue, "blue");
    }
}

// Channels keep the range of their layout and are not stretched to 8 bits: all bits set give 31,
// 63 and 31 in 5-6-5, so 125 in monochrome, and 3 * 31 = 93 in 5-5-5. A monochrome palette pixel
// adds 1 + 2 + 3 = 6, but a grey byte counts once, 100 and not 300.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FrameDecoding,
    testing::Values(DecodeCase{"Mono24", 24, 0, 0, {10, 20, 30}, false, 60, 0, 0},
                    DecodeCase{"Colour24", 24, 0, 0, {10, 20, 30}, true, 30, 20, 10},
                    DecodeCase{
                        "Colour32IgnoresFourthByte", 32, 0, 0, {10, 20, 30, 200}, true, 30, 20, 10},
                    DecodeCase{"Mono32", 32, 3, 0, {10, 20, 30, 200}, false, 60, 0, 0},
                    DecodeCase{"Colour565", 16, 3, 0, {0xFF, 0xFF}, true, 31, 63, 31},
                    DecodeCase{"Mono565", 16, 3, 0, {0xFF, 0xFF}, false, 125, 0, 0},
                    // 0x8443: top bit unused, red 1, green 2, blue 3.
                    DecodeCase{"Colour555", 16, 0, 0, {0x43, 0x84}, true, 1, 2, 3},
                    DecodeCase{"Mono555", 16, 0, 0, {0xFF, 0xFF}, false, 93, 0, 0},
                    DecodeCase{"ColourPalette", 8, 0, 256, {5}, true, 3, 2, 1},
                    DecodeCase{"MonoPalette", 8, 0, 256, {5}, false, 6, 0, 0},
                    DecodeCase{"ColourGrey", 8, 0, 0, {100}, true, 100, 100, 100},
                    DecodeCase{"MonoGrey", 8, 0, 0, {100}, false, 100, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The first frame has 16 bits with compression 1, the second 8 bits with 17 colours. Neither is a
// known layout, so the call returns false with the sums untouched.
TEST(FrameDecoding, UndecodableLayoutsAddNothing) {
    WorkingImage image = smallImage(2, 2, false);
    EXPECT_FALSE(addDibFrame(image, uniformFrame(2, 2, 16, 1, 0, {0xFF, 0xFF})));
    EXPECT_FALSE(addDibFrame(image, uniformFrame(2, 2, 8, 0, 17, {9})));
    expectEveryElement(image.planeRed, 0, "red");
}

// Both ways to mismatch are tried: other dimensions, and the right dimensions with 11 bytes where
// 12 are needed.
TEST(FrameDecoding, FrameOfAnotherSizeIsRefused) {
    WorkingImage image = smallImage(2, 2, false);
    EXPECT_FALSE(addDibFrame(image, uniformFrame(3, 2, 24, 0, 0, {1, 1, 1})));
    DibFrame shortData = uniformFrame(2, 2, 24, 0, 0, {1, 1, 1});
    shortData.pixels.pop_back();
    EXPECT_FALSE(addDibFrame(image, shortData));
    expectEveryElement(image.planeRed, 0, "red");
}

TEST(FrameDecoding, BitmapRowsAreBottomUpAndTheFrameIsKept) {
    WorkingImage image = smallImage(2, 3, false);
    DibFrame frame = uniformFrame(2, 3, 8, 0, 0, {0});
    frame.pixels = {1, 2, 3, 4, 5, 6};  // bottom row first
    ASSERT_TRUE(addDibFrame(image, frame));
    // The last pair in the frame, 5 and 6, is the top row of the image, while frameBuffer keeps
    // the bytes in their delivered order.
    EXPECT_EQ(image.planeRed, (Plane{5, 6, 3, 4, 1, 2}));
    EXPECT_TRUE(std::equal(frame.pixels.begin(), frame.pixels.end(), image.frameBuffer.begin()));
}

TEST(FrameDecoding, FramesAddUpUntilCleared) {
    WorkingImage image = smallImage(4, 3, false);
    const DibFrame grey = uniformFrame(4, 3, 8, 0, 0, {100});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(addDibFrame(image, grey));
    expectEveryElement(image.planeRed, 300, "red");
    clearImage(image, false);
    expectEveryElement(image.planeRed, 0, "red");
}

host::ClipboardBitmap clipboardBitmap(int width, int height, int bits,
                                      std::vector<std::uint8_t> bytes) {
    return {width, height, bits, std::move(bytes)};
}

// The leftmost letter of a mask text stands for the highest bit, so a text ending in r puts red in
// the low bits, and 0 marks an unused bit.
TEST(ClipboardFrames, ChannelsFollowTheConfiguredMasks) {
    WorkingImage image = smallImage(1, 1, true);
    image.colourMaskText[mask16] = "bbbbbggggggrrrrr";
    image.colourMaskText[mask24] = "bbbbbbbbggggggggrrrrrrrr";
    image.colourMaskText[mask32] = "0000bbbbbbbbggggggggrrrrrrrr0000";
    // The masks are derived from the texts, so this has to follow any change to them.
    deriveChannelMasks(image);

    ASSERT_TRUE(addClipboardFrame(image, clipboardBitmap(1, 1, 16, {0x1F, 0x00})));
    EXPECT_EQ(image.planeRed[0], 31);
    EXPECT_EQ(image.planeBlue[0], 0);

    clearImage(image, false);
    ASSERT_TRUE(addClipboardFrame(image, clipboardBitmap(1, 1, 24, {0x11, 0x22, 0x33})));
    EXPECT_EQ(image.planeRed[0], 0x11);
    EXPECT_EQ(image.planeGreen[0], 0x22);
    EXPECT_EQ(image.planeBlue[0], 0x33);

    clearImage(image, false);
    // The bytes form 0x76543210. The lowest and highest four bits are unused, which leaves 0x21
    // for red, 0x43 for green and 0x65 for blue.
    ASSERT_TRUE(addClipboardFrame(image, clipboardBitmap(1, 1, 32, {0x10, 0x32, 0x54, 0x76})));
    EXPECT_EQ(image.planeRed[0], 0x21);
    EXPECT_EQ(image.planeGreen[0], 0x43);
    EXPECT_EQ(image.planeBlue[0], 0x65);
}

TEST(ClipboardFrames, RowsAreTopFirstAndMonochromeSumsTheChannels) {
    WorkingImage image = smallImage(1, 2, false);
    // Default 24-bit layout: red in the high byte.
    ASSERT_TRUE(addClipboardFrame(image, clipboardBitmap(1, 2, 24, {1, 2, 3, 10, 20, 30})));
    // The first three bytes belong to the upper row: 1 + 2 + 3 = 6, then 10 + 20 + 30 = 60, with
    // no flip as for bitmap files.
    EXPECT_EQ(image.planeRed, (Plane{6, 60}));
}

// Refused in turn are a bitmap of another width, a depth of 8 bits, and 3 bytes of data where two
// pixels need 6.
TEST(ClipboardFrames, WrongFormatIsRefusedAndAddsNothing) {
    WorkingImage image = smallImage(2, 1, false);
    EXPECT_FALSE(addClipboardFrame(image, clipboardBitmap(1, 1, 24, {1, 2, 3})));
    EXPECT_FALSE(addClipboardFrame(image, clipboardBitmap(2, 1, 8, {1, 2})));
    EXPECT_FALSE(addClipboardFrame(image, clipboardBitmap(2, 1, 24, {1, 2, 3})));
    expectEveryElement(image.planeRed, 0, "red");
}

}  // namespace
}  // namespace nj::capture
