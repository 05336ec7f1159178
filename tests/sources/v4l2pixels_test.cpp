/*
 * Feeds small hand-made buffers to convertFrame and decodeJpegToBgr and checks the resulting
 * pixels, or the refusal when the data cannot be used. Colour input comes out as packed top-down
 * BGR at 24 bits and grey input as 8 bits a pixel, whatever padding the source rows carry. The
 * braces in front of the data give the pixel format, width, height and bytes per source row.
 * Expected values come from formulas or from scenes simple enough to know in advance; the JPEG
 * tests make their input with libjpeg first.
 */
#include "sources/v4l2pixels.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <linux/videodev2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace nj::sources {
namespace {

using Bgr = std::array<int, 3>;

// Works for 24-bit frames only: rows are taken to follow each other without padding, so pixel (1,
// 1) of a frame 2 wide starts at byte 9. The result is in B, G, R order.
Bgr pixelAt(const VideoFrame& f, int x, int y) {
    const std::uint8_t* p = f.pixels.data() + (static_cast<std::size_t>(y) * f.width + x) * 3;
    return {p[0], p[1], p[2]};
}

void expectNear(Bgr actual, Bgr expected, int tolerance, const std::string& what) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
}

// The samples are ints so that subtracting 128 from u or v can go negative; they are narrowed to
// bytes when the buffers are built. bgr is the colour of a pixel having all three samples to
// itself.
struct YuvCase {
    const char* name;
    int y, u, v;
    Bgr bgr;
};

// BT.601 limited range: the colour bars as a camera would send them.
constexpr YuvCase yuvCases[] = {
    {"black", 16, 128, 128, {0, 0, 0}},      {"white", 235, 128, 128, {255, 255, 255}},
    {"red", 81, 90, 240, {0, 0, 255}},       {"green", 145, 54, 34, {0, 255, 0}},
    {"blue", 41, 240, 110, {255, 0, 0}},     {"mid grey", 126, 128, 128, {128, 128, 128}},
    {"below black", 0, 128, 128, {0, 0, 0}}, {"above white", 255, 128, 128, {255, 255, 255}},
};

TEST(V4l2Pixels, PackedYuvGivesTheBt601Colours) {
    for (const YuvCase& c : yuvCases) {
        // Second pixel of the pair is black, so swapped luma bytes show.
        const std::vector<std::uint8_t> yuyv{static_cast<std::uint8_t>(c.y),
                                             static_cast<std::uint8_t>(c.u), 16,
                                             static_cast<std::uint8_t>(c.v)};
        // The same four samples with chroma ahead of luma. Reading one layout as the other would
        // take chroma for brightness and miss the expected colours.
        const std::vector<std::uint8_t> uyvy{static_cast<std::uint8_t>(c.u),
                                             static_cast<std::uint8_t>(c.y),
                                             static_cast<std::uint8_t>(c.v), 16};
        for (auto [fourcc, data] :
             {std::pair{V4L2_PIX_FMT_YUYV, yuyv}, std::pair{V4L2_PIX_FMT_UYVY, uyvy}}) {
            VideoFrame f;
            ASSERT_TRUE(convertFrame({fourcc, 2, 1, 4}, data, f)) << c.name;
            EXPECT_EQ(f.bitsPerPixel, 24);
            const std::string what = std::string(c.name) + " " + fourccText(fourcc);
            // The tolerance of 2 leaves room for rounding: red gives 1.164 * 65 + 1.596 * 112 =
            // 254.4 in its red channel, not quite 255.
            expectNear(pixelAt(f, 0, 0), c.bgr, 2, what);
            // Luma 16 is the zero point of limited range, so this is 0 and the second pixel shows
            // the shared chroma alone. For the red case u is -38 and v is 112, which gives blue 0,
            // green 0 and red 178.
            const int luma1 = std::clamp(static_cast<int>(1.164 * (16 - 16)), 0, 255);
            const int u = c.u - 128, v = c.v - 128;
            expectNear(pixelAt(f, 1, 0),
                       {std::clamp(luma1 + static_cast<int>(2.017 * u), 0, 255),
                        std::clamp(luma1 - static_cast<int>(0.392 * u + 0.813 * v), 0, 255),
                        std::clamp(luma1 + static_cast<int>(1.596 * v), 0, 255)},
                       2, what + " second pixel");
        }
    }
}

TEST(V4l2Pixels, RowsFollowTheDriverStrideAndComeOutTopDown) {
    // 2x2 YUYV with 4 bytes of padding per row: top row white, bottom black.
    const std::vector<std::uint8_t> data{235, 128, 235, 128, 9, 9, 9, 9,
                                         16,  128, 16,  128, 9, 9, 9, 9};
    VideoFrame f;
    // Advancing by width * 2 = 4 bytes instead of the stride of 8 would read the 9s as the second
    // row, which decode to a green of about 135 and fail the black check.
    ASSERT_TRUE(convertFrame({V4L2_PIX_FMT_YUYV, 2, 2, 8}, data, f));
    // 2 * 2 pixels of 3 bytes: the source padding is not carried over.
    ASSERT_EQ(f.pixels.size(), 12u);
    expectNear(pixelAt(f, 1, 0), {255, 255, 255}, 1, "top");
    expectNear(pixelAt(f, 0, 1), {0, 0, 0}, 1, "bottom");
}

TEST(V4l2Pixels, PackedRgbOrdersAndGreyDepth) {
    const std::vector<std::uint8_t> rgb{10, 20, 30, 40, 50, 60};
    VideoFrame f;
    ASSERT_TRUE(convertFrame({V4L2_PIX_FMT_RGB24, 2, 1, 6}, rgb, f));
    // RGB24 has the first and third byte of each pixel swapped, while the same bytes declared as
    // BGR24 below must pass through unchanged.
    EXPECT_EQ(f.pixels, (std::vector<std::uint8_t>{30, 20, 10, 60, 50, 40}));
    ASSERT_TRUE(convertFrame({V4L2_PIX_FMT_BGR24, 2, 1, 6}, rgb, f));
    EXPECT_EQ(f.pixels, rgb);

    const std::vector<std::uint8_t> grey{1, 2, 0, 0, 3, 4, 0, 0};  // stride 4
    ASSERT_TRUE(convertFrame({V4L2_PIX_FMT_GREY, 2, 2, 4}, grey, f));
    // Grey stays at one byte a pixel instead of being widened to BGR, so pixelAt cannot be used on
    // such a frame.
    EXPECT_EQ(f.bitsPerPixel, 8);
    EXPECT_EQ(f.pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(V4l2Pixels, WideGreyShowsItsTopEightBits) {
    struct Case {
        std::uint32_t fourcc;
        // low has just the bits under the top eight set, so it must vanish. For Y10 the shift is
        // 2: 0x3FF becomes 255, 0x200 becomes 128 and 0x003 becomes 0.
        std::uint16_t full, half, low;  // values of the format
    };
    for (const Case c :
         {Case{V4L2_PIX_FMT_Y10, 0x3FF, 0x200, 0x003}, Case{V4L2_PIX_FMT_Y12, 0xFFF, 0x800, 0x00F},
          Case{V4L2_PIX_FMT_Y16, 0xFFFF, 0x8000, 0x00FF}}) {
        SCOPED_TRACE(fourccText(c.fourcc));
        // Two rows of three values, stride 8 bytes.
        std::vector<std::uint8_t> raw;
        // The fourth value of each row is padding: three values take 6 bytes of the 8-byte stride.
        // The second row has another order, so a row read twice would show.
        for (std::uint16_t v :
             {c.full, c.half, c.low, std::uint16_t(0), c.half, c.full, c.low, std::uint16_t(0)}) {
            // These formats are little-endian, low byte first; swapped bytes would put the low
            // bits on top.
            raw.push_back(static_cast<std::uint8_t>(v & 0xFF));
            raw.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        VideoFrame f;
        ASSERT_TRUE(convertFrame({c.fourcc, 3, 2, 8}, raw, f));
        EXPECT_EQ(f.bitsPerPixel, 8);
        EXPECT_EQ(f.pixels, (std::vector<std::uint8_t>{255, 128, 0, 128, 255, 0}));
        // The last row needs its 6 bytes of pixels but no padding, so 8 + 6 = 14 bytes would do
        // and 13 are one too few.
        EXPECT_FALSE(convertFrame({c.fourcc, 3, 2, 8}, std::span(raw).first(8 + 5), f));
    }
}

TEST(V4l2Pixels, ShortOrUnknownDataIsRefused) {
    VideoFrame f;
    // Two rows of two pixels at 2 bytes each need 8 bytes; this has 7.
    const std::vector<std::uint8_t> tooShort(2 * 2 * 2 - 1);
    EXPECT_FALSE(convertFrame({V4L2_PIX_FMT_YUYV, 2, 2, 4}, tooShort, f));
    // The last row needs no padding after it.
    const std::vector<std::uint8_t> lastRowUnpadded(8 + 4);
    EXPECT_TRUE(convertFrame({V4L2_PIX_FMT_YUYV, 2, 2, 8}, lastRowUnpadded, f));
    EXPECT_FALSE(convertFrame({V4L2_PIX_FMT_H264, 2, 2, 0}, lastRowUnpadded, f));
    // An empty picture is refused even though the format is known and data is there.
    EXPECT_FALSE(convertFrame({V4L2_PIX_FMT_YUYV, 0, 2, 0}, lastRowUnpadded, f));
    EXPECT_FALSE(isConvertibleFormat(V4L2_PIX_FMT_H264));
}

// Rows of odd width as drivers lay them out: width * 2 bytes, the last
// pixel in half a group. Row 0 is red, row 1 black; the buffer ends right
// after the last byte, so reading a whole last group would run past it.
TEST(V4l2Pixels, OddWidthPackedYuvKeepsWithinEachRow) {
    // The last group of each row holds Y and U but no V. Taking V from where a whole group would
    // have it lands on the 128 of row 1, and the red would be lost; the V of the group before has
    // to serve.
    const std::vector<std::uint8_t> yuyv{81, 90, 81, 240, 81, 90, 16, 128, 16, 128, 16, 128};
    const std::vector<std::uint8_t> uyvy{90, 81, 240, 81, 90, 81, 128, 16, 128, 16, 128, 16};
    for (auto [fourcc, data] :
         {std::pair{V4L2_PIX_FMT_YUYV, yuyv}, std::pair{V4L2_PIX_FMT_UYVY, uyvy}}) {
        const std::string what = fourccText(fourcc);
        const std::vector<std::uint8_t> exact(data.begin(), data.end());  // no slack behind
        VideoFrame f;
        ASSERT_TRUE(convertFrame({fourcc, 3, 2, 6}, exact, f)) << what;
        expectNear(pixelAt(f, 2, 0), {0, 0, 255}, 2, what + " last pixel keeps its row's colour");
        expectNear(pixelAt(f, 2, 1), {0, 0, 0}, 1, what + " last pixel of the last row");
        // One byte less cuts into the last pixel itself, so the tolerance for a half group must
        // not let this through.
        const std::vector<std::uint8_t> shortByOne(data.begin(), data.end() - 1);
        EXPECT_FALSE(convertFrame({fourcc, 3, 2, 6}, shortByOne, f)) << what;
    }
    // A driver that pads the line to whole groups gives the last pixel its own V.
    const std::vector<std::uint8_t> padded{16, 128, 16, 128, 81, 90, 16, 240};
    VideoFrame f;
    // Here the stride of 8 has room for the whole second group. Its V of 240 must be used;
    // borrowing the 128 of the first group would leave the pixel without its red.
    ASSERT_TRUE(convertFrame({V4L2_PIX_FMT_YUYV, 3, 1, 8}, padded, f));
    expectNear(pixelAt(f, 2, 0), {0, 0, 255}, 2, "padded last group");
    EXPECT_FALSE(convertFrame({V4L2_PIX_FMT_YUYV, 3, 1, 8},
                              std::vector<std::uint8_t>(padded.begin(), padded.end() - 2), f))
        << "the whole last group the stride promises is needed";
}

struct BayerCase {
    std::uint32_t fourcc;
    // Colour of (0,0), (1,0), (0,1), (1,1): 0 red, 1 green, 2 blue.
    std::array<int, 4> cell;
};

// The four patterns are one 2x2 cell shifted by a column, a row or both. Taking the wrong one
// mixes up colours instead of failing, which is why the test compares values in all four.
constexpr BayerCase bayerCases[] = {
    {V4L2_PIX_FMT_SBGGR8, {2, 1, 1, 0}},
    {V4L2_PIX_FMT_SGBRG8, {1, 2, 0, 1}},
    {V4L2_PIX_FMT_SGRBG8, {1, 0, 2, 1}},
    {V4L2_PIX_FMT_SRGGB8, {0, 1, 1, 2}},
};

// A mosaic of a scene whose red rises by 10 per column while green and
// blue are flat.
std::vector<std::uint8_t> mosaic(const BayerCase& c, int w, int h) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The low bits of y and x choose the cell entry. For SGRBG8 at (3, 2) that is entry 1,
            // red, so the sample is 30.
            const int colour = c.cell[(y & 1) * 2 + (x & 1)];
            // Red must fit a byte, which limits the width to 26 columns, the last one holding 250.
            m[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(colour == 0 ? 10 * x
                                                                               : colour == 1 ? 100
                                                                                             : 50);
        }
    return m;
}

TEST(V4l2Pixels, BayerPatternsDemosaicInTheirOwnPhase) {
    constexpr int w = 8, h = 6;
    for (const BayerCase& c : bayerCases) {
        VideoFrame f;
        ASSERT_TRUE(convertFrame({c.fourcc, w, h, w}, mosaic(c, w, h), f)) << fourccText(c.fourcc);
        EXPECT_EQ(f.bitsPerPixel, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Bgr p = pixelAt(f, x, y);
                // Blue and green are flat, so averaging any neighbours of the right colour gives
                // exactly 50 and 100. This is checked at the edges too, where a neighbour borrowed
                // from the wrong phase would show.
                EXPECT_EQ(p[0], 50) << fourccText(c.fourcc) << " blue at " << x << "," << y;
                EXPECT_EQ(p[1], 100) << fourccText(c.fourcc) << " green at " << x << "," << y;
                // Linear in x, so bilinear interpolation is exact away from
                // the mirrored edges.
                if (x > 0 && x < w - 1) {
                    // A missing red is the mean of 10 * (x - 1) and 10 * (x + 1), which is 10 * x.
                    // In column 0 mirroring puts column 1 on both sides and gives 10 instead of 0,
                    // so the outer columns are left out.
                    EXPECT_EQ(p[2], 10 * x) << fourccText(c.fourcc) << " red at " << x << "," << y;
                }
            }
    }
}

TEST(V4l2Pixels, TinyBayerFramesComeOutGrey) {
    const std::vector<std::uint8_t> one{77};
    VideoFrame f;
    // A single sample has no neighbours to supply the other two colours, so its value goes into
    // all three channels.
    ASSERT_TRUE(convertFrame({V4L2_PIX_FMT_SRGGB8, 1, 1, 1}, one, f));
    EXPECT_EQ(pixelAt(f, 0, 0), (Bgr{77, 77, 77}));
}

// Quadrants red, green / blue, white.
std::vector<std::uint8_t> encodeQuadrants(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            // With 32x32 the borders fall at 16, a multiple of the 16-pixel blocks libjpeg uses
            // with its default chroma subsampling, so no block mixes two colours.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const Bgr c = !bottom ? (!right ? Bgr{255, 0, 0} : Bgr{0, 255, 0})
                                  : (!right ? Bgr{0, 0, 255} : Bgr{255, 255, 255});
            p[0] = static_cast<std::uint8_t>(c[0]);  // R G B order for the encoder
            p[1] = static_cast<std::uint8_t>(c[1]);
            p[2] = static_cast<std::uint8_t>(c[2]);
        }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer and size 0 make jpeg_mem_dest allocate and grow the memory itself; it belongs
    // to the caller afterwards.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Must follow jpeg_set_defaults, which sets a quality of its own and would undo this one.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[static_cast<std::size_t>(info.next_scanline) * w * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // out and size are final only after jpeg_finish_compress has flushed the last bytes.
    std::vector<std::uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&info);
    // jpeg_destroy_compress does not release the memory destination's buffer.
    std::free(out);
    return bytes;
}

TEST(V4l2Pixels, MjpegFramesDecodeToBgr) {
    const std::vector<std::uint8_t> jpeg = encodeQuadrants(32, 32);
    VideoFrame f;
    // Compressed data has no row stride, hence the 0.
    ASSERT_TRUE(convertFrame({V4L2_PIX_FMT_MJPEG, 32, 32, 0}, jpeg, f));
    EXPECT_EQ(f.bitsPerPixel, 24);
    // The samples lie well inside the quadrants, away from chroma blending at the borders, and the
    // tolerance of 10 covers the lossy coding.
    expectNear(pixelAt(f, 4, 4), {0, 0, 255}, 10, "red quadrant");
    expectNear(pixelAt(f, 27, 4), {0, 255, 0}, 10, "green quadrant");
    expectNear(pixelAt(f, 4, 27), {255, 0, 0}, 10, "blue quadrant");
    expectNear(pixelAt(f, 27, 27), {255, 255, 255}, 10, "white quadrant");
}

TEST(V4l2Pixels, BrokenMjpegFramesAreRefusedWithoutEndingTheProgram) {
    const std::vector<std::uint8_t> jpeg = encodeQuadrants(32, 32);
    // Large enough for 32x32, the largest size asked for below.
    std::vector<std::uint8_t> out(32 * 32 * 3);
    std::string error;

    EXPECT_FALSE(decodeJpegToBgr(jpeg, 16, 32, out.data(), &error)) << "another size";
    const std::vector<std::uint8_t> garbage(500, 0x5A);
    // libjpeg's standard handler calls exit on a fatal error such as a missing start marker, so
    // the decoder has to turn it into a false result and a message.
    EXPECT_FALSE(decodeJpegToBgr(garbage, 32, 32, out.data(), &error));
    EXPECT_FALSE(error.empty());
    // The header survives and only the picture data stops. libjpeg's own memory source merely
    // warns about that and lets the rest be filled in, so the warning must count as a failure.
    const std::vector<std::uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    EXPECT_FALSE(decodeJpegToBgr(truncated, 32, 32, out.data(), &error)) << "ends early";
    // The decoder is usable again after the failures.
    EXPECT_TRUE(decodeJpegToBgr(jpeg, 32, 32, out.data(), &error)) << error;
}

}  // namespace
}  // namespace nj::sources
