// Capture method 2: the brightest frame of a recording replaces the planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/avicapture.h"
#include "sources/avifilewriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"
#include "tests/support/testimages.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;
using namespace nj::common;

using test::TestHost;

// Writes frames whose pixels are given top row first, width*height values each.
void writeFrames(const std::string& path, int width, int height, int bits,
                 const std::vector<std::vector<std::uint8_t>>& frames) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // and fails at its own checks.
    sources::AviFilePtr file = sources::CreateAviFile(path);
    ASSERT_TRUE(file);
    sources::AviStreamHeader header;
    header.rate = 30;
    ASSERT_EQ(sources::CreateStream(*file, header), sources::AviStatus::ok);
    sources::BitmapInfoHeader format;
    format.width = width;
    format.height = height;
    format.bitCount = static_cast<std::uint16_t>(bits);
    // Rows of a DIB are padded to a multiple of four bytes. Three 8-bit pixels take 3 bytes but a
    // stride of 4, so a 3 x 2 frame has a sizeImage of 8.
    const std::size_t stride = sources::dibStride(width, bits);
    format.sizeImage = static_cast<std::uint32_t>(stride * height);
    std::vector<sources::RgbQuad> table;
    // The test on bits sits in the loop condition, so a 24-bit file gets an empty table and
    // clrUsed 0. For 8 bits entry i is the grey i, which makes a pixel's index its brightness.
    for (int i = 0; bits == 8 && i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table.push_back({v, v, v, 0});
    }
    format.clrUsed = static_cast<std::uint32_t>(table.size());
    ASSERT_EQ(sources::SetFormat(*file, format, table), sources::AviStatus::ok);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bits / 8;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // The padding bytes stay zero. The rows are stored bottom up: for 3 x 2 pixels the top row
        // goes to offset 4 and the bottom row to offset 0.
        std::vector<std::uint8_t> dib(format.sizeImage, 0);
        for (int y = 0; y < height; ++y)
            std::copy_n(frames[f].begin() + y * rowBytes, rowBytes,
                        dib.begin() + (height - 1 - y) * stride);
        ASSERT_EQ(sources::WriteFrame(*file, static_cast<std::int64_t>(f), dib),
                  sources::AviStatus::ok);
    }
    // The file has to be released before a test reads it back, and the status shows whether that
    // worked.
    ASSERT_EQ(sources::ReleaseFile(file), sources::AviStatus::ok);
}

class BrightestFrameTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    TestHost host;
};

// The grey frames sum to 6, 12, 12 and 11. A scan that let a later equal frame win would return
// frame 2, whose pattern differs from frame 1.
TEST_F(BrightestFrameTest, TheFirstOfEquallyBrightFramesReplacesThePlanes) {
    // 3 x 2 pixels (rows padded in the file); frames 1 and 2 are equally
    // bright with different patterns, frame 3 is darker.
    const std::vector<std::vector<std::uint8_t>> grey = {
        {1, 1, 1, 1, 1, 1}, {9, 0, 0, 0, 0, 3}, {0, 0, 3, 9, 0, 0}, {2, 2, 2, 2, 2, 1}};
    const std::string path8 = dir.file("grey.avi");
    writeFrames(path8, 3, 2, 8, grey);
    for (bool colour : {false, true}) {
        WorkingImage image = test::blankImage(3, 2, colour);
        // The planes start at 1000, far above the pixels in the file, so a load that added to them
        // or kept the larger value would show.
        for (int c = 0; c < image.channelCount(); ++c) image.plane(c).assign(6, 1000);
        ASSERT_TRUE(loadBrightestAviFrame(host, path8, image));
        const Plane expected(grey[1].begin(), grey[1].end());
        EXPECT_EQ(image.planeRed, expected) << colour;
        // A grey file loaded into a colour image puts the same values into the three planes.
        if (colour) {
            EXPECT_EQ(image.planeGreen, expected);
            EXPECT_EQ(image.planeBlue, expected);
        }
    }

    // 24-bit: blue, green, red per pixel; colour splits, mono adds them.
    const std::vector<std::vector<std::uint8_t>> bgr = {
        {1, 2, 3, 0, 0, 0}, {10, 20, 30, 0, 0, 1}, {0, 0, 1, 10, 20, 30}};
    const std::string path24 = dir.file("colour.avi");
    writeFrames(path24, 2, 1, 24, bgr);
    WorkingImage colour = test::blankImage(2, 1, true);
    ASSERT_TRUE(loadBrightestAviFrame(host, path24, colour));
    EXPECT_EQ(colour.planeRed, (Plane{30, 1}));
    EXPECT_EQ(colour.planeGreen, (Plane{20, 0}));
    EXPECT_EQ(colour.planeBlue, (Plane{10, 0}));
    WorkingImage mono = test::blankImage(2, 1, false);
    ASSERT_TRUE(loadBrightestAviFrame(host, path24, mono));
    // 10 + 20 + 30 gives 60 for the first pixel, 0 + 0 + 1 gives 1 for the second.
    EXPECT_EQ(mono.planeRed, (Plane{60, 1}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(BrightestFrameTest, AFrameOfAnotherSizeStopsTheScanWithAFormatError) {
    const std::string path = dir.file("other.avi");
    writeFrames(path, 4, 2, 8, {std::vector<std::uint8_t>(8, 50)});
    WorkingImage image = test::blankImage(3, 2, false);
    image.planeRed.assign(6, 7);
    // The result is true although the format was wrong: the error goes out as a message and the
    // planes keep their 7s.
    EXPECT_TRUE(loadBrightestAviFrame(host, path, image));
    EXPECT_EQ(host.messages, std::vector<std::string>{"AVI format error"});
    EXPECT_EQ(image.planeRed, Plane(6, 7));

    // A file that cannot be opened gives false and no message, so the caller has to look at the
    // result.
    EXPECT_FALSE(loadBrightestAviFrame(host, dir.file("missing.avi"), image));
    EXPECT_EQ(host.messages.size(), 1u);
}

}  // namespace
}  // namespace nj::capture
