// The label stamped into published images.
#include "remote/labelfont.h"

#include <gtest/gtest.h>

#include "remote/ftpsettings.h"
#include "remote/ftpupload.h"
#include "tests/support/testhost.h"

namespace nj::remote {
namespace {

// Draws labels into images filled with -5 and reads them back by comparing the pixels with the
// font's own glyph pixels, so the drawn text is checked without a stored picture. The labels are
// drawn with 4095 or 1, so a pixel still at -5 shows that drawing left it alone. Other checks
// cover the glyph shapes, the text made from title and time tag, and a label that does not fit its
// image.
imagefiles::WorkingImage blankImage(int width, int height, bool colour) {
    imagefiles::WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = colour;
    for (int channel = 0; channel < image.channelCount(); ++channel)
        image.plane(channel).assign(static_cast<std::size_t>(width) * height, -5);
    return image;
}

// The characters whose glyph matches the pixels written at each cell.
std::string readLabel(const imagefiles::WorkingImage& image, std::int32_t value, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Codes are tried in ascending order and the first match is taken. A cell that fits no
        // character adds nothing, so the text then comes out shorter than count.
        for (int c = 32; c <= 126; ++c) {
            bool same = true;
            for (int row = 0; row < glyphHeight - 1 && same; ++row) {
                for (int column = 0; column < glyphWidth && same; ++column) {
                    const int x = i * labelAdvance + labelLeft + column;
                    // Glyph row 0 lies eight lines above the bottom edge, at y 12 in an image 20
                    // high. Nothing is clipped here, so the caller must pass an image that holds
                    // all count cells.
                    const int y = image.imageHeight - 8 + row;
                    const bool set =
                        image.planeRed[static_cast<std::size_t>(y) * image.imageWidth + x] == value;
                    // The comparison works both ways: a missing pixel and a stray one both rule
                    // the character out.
                    same = set == glyphPixel(static_cast<char>(c), column, row);
                }
            }
            if (same) {
                text += static_cast<char>(c);
                break;
            }
        }
    }
    return text;
}

TEST(LabelFont, EveryPrintableCharacterHasItsOwnGlyph) {
    // Starts at 33 because a space needs no pixels. With b above a, each pair of the 94 characters
    // is compared once.
    for (int a = 33; a <= 126; ++a) {
        bool any = false;
        for (int row = 0; row < glyphHeight; ++row)
            for (int column = 0; column < glyphWidth; ++column)
                any = any || glyphPixel(static_cast<char>(a), column, row);
        EXPECT_TRUE(any) << static_cast<char>(a);
        for (int b = a + 1; b <= 126; ++b) {
            bool differ = false;
            for (int row = 0; row < glyphHeight; ++row)
                for (int column = 0; column < glyphWidth; ++column)
                    differ = differ || glyphPixel(static_cast<char>(a), column, row) !=
                                           glyphPixel(static_cast<char>(b), column, row);
            EXPECT_TRUE(differ) << static_cast<char>(a) << " and " << static_cast<char>(b);
        }
    }
}

TEST(LabelFont, TitleAndTimeTagAlongTheBottomEdge) {
    FtpSettings settings;
    settings.ftpTitle = "M42";
    settings.ftpTimeTag = true;
    // The expected time is UTC, so the zone is fixed before the label is made.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-15 21:05:09 UTC
    const std::string label = ftpLabel(settings, {1797368709, 0});
    ASSERT_EQ(label, "M42 21:05:09");

    imagefiles::WorkingImage image = blankImage(100, 20, true);
    drawLabel(image, label, 4095);
    EXPECT_EQ(readLabel(image, 4095, 12), "M42 21:05:09");
    // Nothing above the label, nothing left of its first column.
    for (int y = 0; y < image.imageHeight - 8; ++y)
        for (int x = 0; x < image.imageWidth; ++x) EXPECT_EQ(image.planeRed[y * 100 + x], -5);
    for (int y = 0; y < image.imageHeight; ++y)
        for (int x = 0; x < labelLeft; ++x) EXPECT_EQ(image.planeRed[y * 100 + x], -5);
    // Only red was read back; equality carries that result over to the other two planes.
    EXPECT_EQ(image.planeGreen, image.planeRed);
    EXPECT_EQ(image.planeBlue, image.planeRed);
}

TEST(LabelFont, NoLabelWithoutTitleOrTimeTag) {
    EXPECT_EQ(ftpLabel(FtpSettings{}, {1797368709, 0}), "");
    FtpSettings titled;
    titled.ftpTitle = "Moon";
    // The space after the title stays even when no time follows it.
    EXPECT_EQ(ftpLabel(titled, {1797368709, 0}), "Moon ");
}

TEST(LabelFont, GlyphPixelsOutsideTheImageAreNotWritten) {
    // Six pixels high: the top rows of the glyphs lie above the image, and a
    // long label runs past the right edge.
    imagefiles::WorkingImage image = blankImage(20, 6, false);
    drawLabel(image, "ggggggggggggggg", 1);
    // Still 20 times 6 values: clipping must not enlarge the plane.
    EXPECT_EQ(image.planeRed.size(), 120u);
    int written = 0;
    for (std::int32_t v : image.planeRed) written += v == 1;
    EXPECT_GT(written, 0);
    // The descender of 'g' reaches the last image row.
    bool lastRow = false;
    for (int x = 0; x < 20; ++x) lastRow = lastRow || image.planeRed[5 * 20 + x] == 1;
    EXPECT_TRUE(lastRow);
}

}  // namespace
}  // namespace nj::remote
