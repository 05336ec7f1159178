// The vectorised frame loops against the rules written one pixel at a time,
// over every pixel layout and over sizes around the vector widths (odd
// widths, single pixels, rows longer and shorter than one vector).
#include <gtest/gtest.h>

#include <random>

#include "capture/imageops.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;

struct Rgb {
    std::int32_t r, g, b;
};

// One way of storing pixels, used both to build the frame and to choose the rule that decodePixel
// applies.
struct Layout {
    const char* name;
    int bits;
    std::uint32_t compression;
    std::uint32_t colours;
    bool clipboard;  // top-down rows split by the channel masks
};

// The names become part of the test names, so they must be unique and made of letters and digits.
const Layout layouts[] = {
    {"Bgr24", 24, 0, 0, false},      {"Bgr32", 32, 0, 0, false},
    {"Rgb555", 16, 0, 0, false},     {"Rgb565", 16, 3, 0, false},
    {"Palette", 8, 0, 256, false},   {"Grey", 8, 0, 0, false},
    {"Clipboard16", 16, 0, 0, true}, {"Clipboard24", 24, 0, 0, true},
    {"Clipboard32", 32, 0, 0, true},
};

struct Size {
    int width, height;
};

const Size sizes[] = {{1, 1},  {2, 3},  {3, 1},  {5, 4},  {7, 2},  {15, 3},  {16, 2},  {17, 3},
                      {31, 2}, {33, 3}, {63, 2}, {64, 1}, {65, 3}, {100, 2}, {129, 2}, {257, 2}};

// Starts at the last byte and shifts it upwards as the others follow, so the bytes 0x43, 0x84 give
// 0x8443. Works for up to four bytes.
std::uint32_t littleEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// One pixel by the rules of its layout, as written in the file formats.
Rgb decodePixel(const Layout& layout, const WorkingImage& image, const std::uint8_t* p) {
    const int bytes = layout.bits / 8;
    const std::uint32_t v = littleEndian(p, bytes);
    if (layout.clipboard) {
        // The masks are stored per pixel width, so the number of bytes selects the set: 2, 3 or 4
        // bytes.
        const MaskWidth w = bytes == 2 ? mask16 : bytes == 3 ? mask24 : mask32;
        Rgb c{};
        // Indexed by channel in the loop below, so the order must be red, green, blue.
        std::int32_t* out[3] = {&c.r, &c.g, &c.b};
        // Masks out one channel and shifts it down. Bits of other channels that lie between its
        // own leave gaps, which are not closed up.
        for (int ch = red; ch <= blue; ++ch)
            *out[ch] = static_cast<std::int32_t>((v & image.channelMask[ch][w]) >>
                                                 image.channelShift[ch][w]);
        return c;
    }
    switch (layout.bits) {
        case 32:
        case 24:
            // The bytes lie in the order blue, green, red; in the 32-bit layout the fourth is
            // ignored.
            return {p[2], p[1], p[0]};
        case 16:
            // Compression 3 gives green six bits and starts red at bit 11. Otherwise each channel
            // has five bits, red starts at bit 10 and the top bit is unused.
            if (layout.compression == 3)
                return {std::int32_t(v >> 11 & 31), std::int32_t(v >> 5 & 63),
                        std::int32_t(v & 31)};
            return {std::int32_t(v >> 10 & 31), std::int32_t(v >> 5 & 31), std::int32_t(v & 31)};
        default:
            // The lookup uses the tables held by the image, so reloadPaletteTable must have run on
            // it before a palette pixel is decoded.
            if (layout.colours == 256)
                return {image.paletteTable[red][*p], image.paletteTable[green][*p],
                        image.paletteTable[blue][*p]};
            return {*p, *p, *p};
    }
}

// Where each pixel of the frame lands, one at a time: bitmap rows bottom-up,
// clipboard rows top-down; a shifted frame loses what falls outside.
void addByHand(const Layout& layout, WorkingImage& image, const std::vector<std::uint8_t>& pixels,
               std::optional<DriftOffset> drift) {
    const int w = image.imageWidth;
    const int h = image.imageHeight;
    // With a drift offset the larger drift planes are the target, even at offset (0, 0); without
    // one it is the image planes. The row length used for indexing changes with them.
    const int targetWidth = drift ? image.driftWidth : w;
    const int targetHeight = drift ? image.driftHeight : h;
    // Monochrome 8-bit pixels count once: a palette entry holds its sum
    // already, and a grey byte is its own brightness.
    const bool monoByte = layout.bits == 8 && !image.colourImages;
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            // Frame rows are packed here, so a pixel is found from its number alone: row * w + x,
            // times its bytes.
            const std::uint8_t* p = pixels.data() + (std::size_t(row) * w + x) * (layout.bits / 8);
            const int tx = x + (drift ? drift->x : 0);
            // A bitmap's row 0 is the lowest, so it lands on h - 1, whereas a clipboard row keeps
            // its number. The offset is added after the flip.
            const int ty = (layout.clipboard ? row : h - 1 - row) + (drift ? drift->y : 0);
            // Must come before the index is formed: a column past the right edge would otherwise
            // name a valid element of the next row, and a negative one would wrap in the unsigned
            // arithmetic.
            if (tx < 0 || ty < 0 || tx >= targetWidth || ty >= targetHeight) continue;
            const std::size_t at = std::size_t(ty) * targetWidth + tx;
            const Rgb c = decodePixel(layout, image, p);
            auto plane = [&](int ch) -> Plane& {
                return drift ? image.driftPlane(ch) : image.plane(ch);
            };
            if (image.colourImages) {
                plane(red)[at] += c.r;
                plane(green)[at] += c.g;
                plane(blue)[at] += c.b;
            } else {
                // Monochrome sums go into the red plane alone. A 24-bit pixel of 10, 20, 30 adds
                // 60, but a grey byte of 100 adds 100.
                plane(red)[at] += monoByte ? c.r : c.r + c.g + c.b;
            }
        }
    }
}

// An image of the size with its planes (and 3 x 2 larger drift planes)
// already holding sums, so that adding and overwriting differ.
WorkingImage imageWithSums(Size size, bool colour, std::mt19937& random) {
    WorkingImage image;
    image.imageWidth = size.width;
    image.imageHeight = size.height;
    image.colourImages = colour;
    // Scattered mask bits, so that no layout is a plain byte split.
    image.colourMaskText[mask16] = "gr0rrbbbggbbrrgg";
    image.colourMaskText[mask24] = "bbbbbbbbrrrrgggggggrrrrg";
    // Derives the masks once both texts are set. The 32-bit text is left at its default.
    deriveChannelMasks(image);
    EXPECT_EQ(allocateImage(image, false), AllocFailure::none);
    // The margin of 3 columns and 2 rows lets an offset of (3, 2) fit exactly, while negative
    // offsets still push pixels out.
    image.driftWidth = size.width + 3;
    image.driftHeight = size.height + 2;
    // Starting sums are at most 1048576, which leaves ample room in 32 bits for the one frame
    // added on top.
    std::uniform_int_distribution<std::int32_t> sum(0, 1 << 20);
    for (int ch = 0; ch < image.channelCount(); ++ch) {
        EXPECT_TRUE(reallocate(image.driftPlane(ch),
                               std::size_t(image.driftWidth) * std::size_t(image.driftHeight)));
        for (std::int32_t& v : image.plane(ch)) v = sum(random);
        for (std::int32_t& v : image.driftPlane(ch)) v = sum(random);
    }
    return image;
}

class FrameSizes : public testing::TestWithParam<std::tuple<Layout, bool>> {};

// Adds the same random frame twice to equal images, once with the library call and once with
// addByHand, and expects equal planes. A difference points to the vectorised loops or to a changed
// pixel rule.
TEST_P(FrameSizes, FastLoopsAddWhatThePixelRulesGive) {
    const auto& [layout, colour] = GetParam();
    // The fixed seed makes a failing case come up again on the next run.
    std::mt19937 random(7);
    // Draws int because the standard distribution is not defined for byte types; values are
    // narrowed when stored.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::array<std::uint8_t, 4>> colourTable(256);
    for (auto& entry : colourTable)
        for (auto& v : entry) v = static_cast<std::uint8_t>(byte(random));
    // No offset and offset (0, 0) differ, since the first adds to the image planes and the second
    // to the drift planes. (3, 2) touches the far corner, (-2, -1) cuts columns on the left and
    // the top row, and (2, -1) cuts the top row alone.
    const std::optional<DriftOffset> drifts[] = {std::nullopt, DriftOffset{0, 0}, DriftOffset{3, 2},
                                                 DriftOffset{-2, -1}, DriftOffset{2, -1}};

    for (const Size size : sizes) {
        for (const std::optional<DriftOffset> drift : drifts) {
            SCOPED_TRACE(testing::Message()
                         << size.width << " x " << size.height << " drift "
                         << (drift ? drift->x : 0) << "," << (drift ? drift->y : 0));
            WorkingImage fast = imageWithSums(size, colour, random);
            std::vector<std::uint8_t> pixels(std::size_t(size.width) * size.height *
                                             (layout.bits / 8));
            for (auto& v : pixels) v = static_cast<std::uint8_t>(byte(random));
            // Has to come before the copy, because decodePixel reads the palette from the expected
            // image.
            if (layout.colours == 256) reloadPaletteTable(fast, colourTable);
            // Copied before anything is added, so both images start from the same sums and masks.
            WorkingImage expected = fast;
            addByHand(layout, expected, pixels, drift);

            if (layout.clipboard) {
                ASSERT_TRUE(addClipboardFrame(
                    fast, host::ClipboardBitmap{size.width, size.height, layout.bits, pixels},
                    drift));
            } else {
                DibFrame frame;
                frame.width = size.width;
                frame.height = size.height;
                frame.bitsPerPixel = layout.bits;
                frame.compression = layout.compression;
                frame.coloursUsed = layout.colours;
                if (layout.colours == 256) frame.colourTable = colourTable;
                frame.pixels = pixels;
                ASSERT_TRUE(addDibFrame(fast, frame, drift));
            }
            // Both sets of planes are compared whichever was the target, so a write into the wrong
            // set is found as well.
            for (int ch = 0; ch < fast.channelCount(); ++ch) {
                ASSERT_EQ(fast.plane(ch), expected.plane(ch)) << "channel " << ch;
                ASSERT_EQ(fast.driftPlane(ch), expected.driftPlane(ch)) << "channel " << ch;
            }
            // The frame's bytes must be kept as delivered, whatever the layout and offset.
            ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), fast.frameBuffer.begin()));
        }
    }
}

// Runs each of the 9 layouts in colour and in monochrome, 18 tests with names such as Bgr24Colour.
INSTANTIATE_TEST_SUITE_P(Layouts, FrameSizes,
                         testing::Combine(testing::ValuesIn(layouts), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Colour" : "Mono");
                         });

// Brightness is the sum of the frame's bytes, at any size; blocks of bright
// bytes longer than a 32-bit partial sum can hold must not wrap.
TEST(FrameBrightnessSizes, SumsEveryByteOfTheFrame) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    const Size more[] = {{1, 1}, {3, 1}, {33, 3}, {257, 3}, {1025, 700}};
    for (const int bits : {8, 24}) {
        for (const Size size : more) {
            SCOPED_TRACE(testing::Message()
                         << bits << " bits " << size.width << " x " << size.height);
            // Five extra bytes follow the frame. They are filled like the rest, so a loop that
            // runs on to the end of the buffer gives a larger sum.
            std::vector<std::uint8_t> pixels(std::size_t(size.width) * size.height * bits / 8 + 5);
            for (auto& v : pixels) v = static_cast<std::uint8_t>(byte(random));
            const std::size_t n = pixels.size() - 5;  // bytes past the frame do not count
            std::uint64_t expected = 0;
            for (std::size_t i = 0; i < n; ++i) expected += pixels[i];
            EXPECT_EQ(frameBrightness({size.width, size.height, bits, pixels}), expected);

            // The largest byte value puts the most load on partial sums. The extra bytes are set
            // too and must still be left out, hence 255 * n.
            std::fill(pixels.begin(), pixels.end(), 255);
            EXPECT_EQ(frameBrightness({size.width, size.height, bits, pixels}), 255 * n);
        }
    }
}

// Rows padded as in the file: the padding (bright here) counts for
// nothing, and storing reads the same pixels as from packed rows.
TEST(PaddedAviRows, PaddingIsLeftOutOfBrightnessAndStore) {
    std::mt19937 random(13);
    // Pixels stop at 254 and the padding is 255, so no pixel has the value of a padding byte.
    std::uniform_int_distribution<int> byte(0, 254);
    for (const int bits : {8, 24}) {
        for (const Size size : {Size{1, 2}, Size{3, 3}, Size{5, 1}, Size{33, 4}}) {
            SCOPED_TRACE(testing::Message()
                         << bits << " bits " << size.width << " x " << size.height);
            const std::size_t rowBytes = std::size_t(size.width) * bits / 8;
            // Rounds up to a multiple of four and adds four more, so every row has padding: 3
            // pixels of 24 bits are 9 bytes, rounded to 12, with a stride of 16.
            const std::size_t stride = (rowBytes + 3) / 4 * 4 + 4;
            std::vector<std::uint8_t> packed;
            std::vector<std::uint8_t> padded(stride * size.height, 255);
            for (int r = 0; r < size.height; ++r) {
                for (std::size_t i = 0; i < rowBytes; ++i) {
                    packed.push_back(static_cast<std::uint8_t>(byte(random)));
                    padded[r * stride + i] = packed.back();
                }
            }
            const BitmapFrameView packedView{size.width, size.height, bits, packed};
            // The fifth value is the distance between row starts; packedView leaves it out because
            // its rows follow one another directly.
            const BitmapFrameView paddedView{size.width, size.height, bits, padded, stride};
            EXPECT_EQ(frameBrightness(paddedView), frameBrightness(packedView));

            for (const bool colour : {false, true}) {
                WorkingImage fromPacked = imageWithSums(size, colour, random);
                // Copied before storing, so the two images differ afterwards only if the stored
                // pixels do.
                WorkingImage fromPadded = fromPacked;
                ASSERT_TRUE(storeAviFrame(fromPacked, packedView));
                ASSERT_TRUE(storeAviFrame(fromPadded, paddedView));
                for (int ch = 0; ch < fromPacked.channelCount(); ++ch)
                    EXPECT_EQ(fromPadded.plane(ch), fromPacked.plane(ch)) << colour << ch;
            }
            // The last row needs no padding after it; one byte less is short.
            padded.resize(stride * (size.height - 1) + rowBytes);
            // For 33 x 4 at 24 bits the stride is 104 and a row has 99 bytes, so 3 * 104 + 99 =
            // 411 bytes are enough.
            EXPECT_EQ(frameBrightness({size.width, size.height, bits, padded, stride}),
                      frameBrightness(packedView));
            WorkingImage image = imageWithSums(size, false, random);
            EXPECT_TRUE(storeAviFrame(image, {size.width, size.height, bits, padded, stride}));
            padded.pop_back();
            // With the last pixel byte gone, 410 in the same example, the frame is incomplete and
            // must be refused.
            EXPECT_FALSE(storeAviFrame(image, {size.width, size.height, bits, padded, stride}));
        }
    }
}

}  // namespace
}  // namespace nj::capture
