/*
 * Writes small made-up images as BMP and JPEG into a temporary directory and reads the files back.
 * BMP files are checked byte by byte at their header offsets, JPEG files by decoding them with
 * libjpeg and comparing samples within a tolerance. Both writers map pixel values through a black
 * and a white level that they take by reference and may reset. Failures are observed through the
 * messages, log lines and wait cursor depth of the test host. Keep <jpeglib.h> behind a header
 * that declares FILE and size_t, since it relies on both.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "imagefiles/bmpexport.h"
#include "imagefiles/jpegexport.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::imagefiles {
namespace {

// Binary mode and stream buffer iterators keep every byte, including whitespace and line ends. A
// file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    // at() throws when the file is shorter than expected, so a truncated file fails the test
    // instead of being read past its end.
    return b.at(at) | (b.at(at + 1) << 8);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The low half comes first: the bytes 36 04 00 00 give 0x0436 = 1078.
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// Pixel (x, y) = x + 1000 * y; green and blue offset so the channels differ.
imagefiles::WorkingImage makeImage(int width, int height, bool colour) {
    imagefiles::WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = colour;
    // The pixel count is taken only after width and height are set.
    const std::size_t n = image.pixelCount();
    for (int c = 0; c < (colour ? 3 : 1); ++c) {
        image.plane(c).resize(n);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.plane(c)[static_cast<std::size_t>(y) * width + x] = x + 1000 * y + 50 * c;
    }
    image.meta.imageValid = true;
    return image;
}

// The directory is listed in no particular order, so compare the result directly only when one
// name is expected; otherwise compare its size or sort it.
std::vector<std::string> directoryNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

struct LevelCase {
    std::int32_t value;
    int black, white;
    int expected;
};

TEST(ExportLevels, MapValuesThroughTheBlackAndWhiteLevels) {
    // The expected values follow (value - black) * 256 / (white - black), cut to a whole number
    // and held within 0 to 255. For 254 in 0..255 that is 254.99, so 254; for 255 it is 256, held
    // at 255. The last rows have a level difference of 4000000000, which does not fit in 32 signed
    // bits.
    const LevelCase cases[] = {
        {255, 0, 255, 255},
        {256, 0, 255, 255},
        {0, 0, 255, 0},
        {-5, 0, 255, 0},
        {1, 0, 255, 1},
        {254, 0, 255, 254},
        {100, 100, 356, 0},
        {101, 100, 356, 1},
        {355, 100, 356, 255},
        {2000000000, -2000000000, 2000000000, 255},  // no overflow in the difference
        {0, -2000000000, 2000000000, 128},
    };
    for (const LevelCase& c : cases)
        EXPECT_EQ(levelByte(c.value, c.black, c.white), c.expected)
            << c.value << " in " << c.black << ".." << c.white;
}

class ExportTest : public ::testing::Test {
  protected:
    nj::test::TempDir dir;
    nj::test::TestHost host;
    // These are variables and not constants because the writers can change them.
    int black = 0;
    int white = 255;
};

TEST_F(ExportTest, MonochromeBmpDropsTheLastColumnsAndHasTheGreyTable) {
    // A width of 642 is cut to 640, a multiple of four, so the rows need no padding bytes.
    const imagefiles::WorkingImage image = makeImage(642, 480, false);
    black = 0;
    white = 256000;  // 1000 per grey step
    ASSERT_TRUE(writeBmp(image, dir.file("m.bmp"), black, white, host));
    const std::vector<std::uint8_t> b = fileBytes(dir.file("m.bmp"));

    // 14 bytes of file header, 40 of image header and 256 * 4 of grey table put the pixels at
    // 1078; 640 * 480 = 307200 pixels bring the file to 308278.
    ASSERT_EQ(b.size(), 308278u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), 308278u);
    EXPECT_EQ(le16(b, 6), 0u);
    EXPECT_EQ(le16(b, 8), 0u);
    EXPECT_EQ(le32(b, 10), 1078u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 640u);
    // A positive height means that the rows are stored from the bottom up, which the pixel checks
    // below depend on.
    EXPECT_EQ(le32(b, 22), 480u);
    EXPECT_EQ(le16(b, 26), 1u);
    EXPECT_EQ(le16(b, 28), 8u);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 34), 640u * 480u);
    EXPECT_EQ(le32(b, 38), 0u);
    EXPECT_EQ(le32(b, 42), 0u);
    EXPECT_EQ(le32(b, 46), 256u);
    EXPECT_EQ(le32(b, 50), 0u);
    // The step of 51 samples entries 0, 51 and so on up to 255. In each, blue, green and red are
    // equal and the fourth byte is 0: entry 51 is 0x00333333.
    for (std::uint32_t i = 0; i < 256; i += 51)
        EXPECT_EQ(le32(b, 54 + 4 * i), i | (i << 8) | (i << 16)) << "grey entry " << i;
    // File row 0 is image row 479: value 479000 + x maps to 479 / 256000 * 256 = 479 -> 255;
    // image row 100 (file row 379) maps to 100 * 1000 * 256 / 256000 = 100.
    EXPECT_EQ(b[1078], 255);
    EXPECT_EQ(b[1078 + 379 * 640], 100);
    EXPECT_EQ(b[1078 + 480 * 640 - 1], 0);  // image row 0, x = 639
}

TEST_F(ExportTest, ColourBmpIs24BitBlueGreenRedWithoutATable) {
    imagefiles::WorkingImage image = makeImage(5, 2, true);
    ASSERT_TRUE(writeBmp(image, dir.file("c.bmp"), black, white, host));
    const std::vector<std::uint8_t> b = fileBytes(dir.file("c.bmp"));
    // Width 5 is cut to 4, so a row takes 12 bytes and two rows 24; with 54 bytes of headers and
    // no table the file has 78.
    ASSERT_EQ(b.size(), 2u * 4 * 3 + 54);
    EXPECT_EQ(le32(b, 2), 2u * 4 * 3 + 54);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 18), 4u);
    EXPECT_EQ(le16(b, 28), 24u);
    EXPECT_EQ(le32(b, 34), 4u * 2 * 3);
    EXPECT_EQ(le32(b, 46), 0u);
    // First file row = image row 1 (values 1000+ saturate); second = row 0.
    EXPECT_EQ(b[54], 255);
    const std::size_t row0 = 54 + 4 * 3;
    // With levels 0 and 255 small values map to themselves: 102 * 256 / 255 = 102.4, cut to 102.
    EXPECT_EQ(b[row0 + 3 * 2], 102);     // blue of x = 2: 2 + 100
    EXPECT_EQ(b[row0 + 3 * 2 + 1], 52);  // green: 2 + 50
    EXPECT_EQ(b[row0 + 3 * 2 + 2], 2);   // red
}

TEST_F(ExportTest, EqualOrInvertedLevelsAreResetAndTheCallerKeepsThem) {
    const imagefiles::WorkingImage image = makeImage(4, 1, false);
    for (auto [b, w] : {std::pair{500, 500}, std::pair{900, 100}}) {
        black = b;
        white = w;
        ASSERT_TRUE(writeBmp(image, dir.file("l.bmp"), black, white, host));
        EXPECT_EQ(black, 0);
        EXPECT_EQ(white, 255);
        // writeBmp has just reset both variables, so the bad levels must be set again for
        // writeJpeg to meet them.
        black = b;
        white = w;
        ASSERT_TRUE(writeJpeg(image, dir.file("l.jpg"), black, white, host));
        EXPECT_EQ(black, 0);
        EXPECT_EQ(white, 255);
    }
    // Usable levels come back as they went in; the reset is reserved for white at or below black.
    black = 100;
    white = 356;
    ASSERT_TRUE(writeBmp(image, dir.file("l.bmp"), black, white, host));
    EXPECT_EQ(black, 100);
    EXPECT_EQ(white, 356);
}

TEST_F(ExportTest, AFileThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    const imagefiles::WorkingImage image = makeImage(4, 1, false);
    // The directory "missing" does not exist, so creating a file in it fails.
    const std::string path = dir.file("missing/x.bmp");
    EXPECT_FALSE(writeBmp(image, path, black, white, host));
    EXPECT_FALSE(writeJpeg(image, dir.file("missing/x.jpg"), black, white, host));
    EXPECT_EQ(host.messages, (std::vector<std::string>{"The file " + path + " could not be opened",
                                                       "The file " + dir.file("missing/x.jpg") +
                                                           " could not be opened"}));
    // A depth of 0 means that the wait cursor was also taken back on the failure path.
    EXPECT_EQ(host.waitCursorDepth, 0);
}

// Decodes a JPEG file with libjpeg: width, height, components and samples.
struct Decoded {
    // The zeros remain when the file cannot be opened, so the size checks of the callers fail.
    int width = 0, height = 0, components = 0;
    std::vector<std::uint8_t> samples;
};

Decoded decodeJpeg(const std::string& path) {
    Decoded out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return out;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors through it. The standard one ends the process on a fatal error, so a damaged file
    // does not return from here.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.components = info.output_components;
    // The output size and component count are valid only after jpeg_start_decompress, so the
    // buffer is sized here and not after reading the header.
    out.samples.resize(static_cast<std::size_t>(out.width) * out.height * out.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.samples.data() +
                       static_cast<std::size_t>(info.output_scanline) * out.width * out.components;
        // Each call moves output_scanline on by the rows it delivered, and that ends the loop.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return out;
}

TEST_F(ExportTest, MonochromeJpegKeepsTheFullWidthAndDecodesToTheMappedValues) {
    imagefiles::WorkingImage image = makeImage(642, 480, false);
    // The values of makeImage climb by 1000 per row and would nearly all saturate at 255, leaving
    // little to compare.
    for (int y = 0; y < 480; ++y)  // a smooth ramp survives compression closely
        for (int x = 0; x < 642; ++x) image.planeRed[y * 642 + x] = (x / 3 + y / 4) % 256;
    ASSERT_TRUE(writeJpeg(image, dir.file("m.jpg"), black, white, host));
    const Decoded d = decodeJpeg(dir.file("m.jpg"));
    // Unlike the BMP, the JPEG keeps all 642 columns.
    ASSERT_EQ(d.width, 642);
    ASSERT_EQ(d.height, 480);
    ASSERT_EQ(d.components, 1);
    int worst = 0;
    for (int y = 10; y < 470; y += 37)
        for (int x = 10; x < 630; x += 41) {
            const int expected = levelByte(image.planeRed[y * 642 + x], 0, 255);
            worst = std::max(worst, std::abs(d.samples[y * 642 + x] - expected));
        }
    // JPEG is lossy, so the worst deviation over the sampled grid is limited instead of asking for
    // equal values.
    EXPECT_LE(worst, 8);
}

TEST_F(ExportTest, ColourJpegIsRgbTopRowFirst) {
    imagefiles::WorkingImage image = makeImage(64, 32, true);
    for (std::size_t i = 0; i < image.pixelCount(); ++i) {
        const bool top = i < image.pixelCount() / 2;
        image.planeRed[i] = top ? 250 : 0;
        image.planeGreen[i] = 128;
        image.planeBlue[i] = top ? 0 : 250;
    }
    ASSERT_TRUE(writeJpeg(image, dir.file("c.jpg"), black, white, host));
    const Decoded d = decodeJpeg(dir.file("c.jpg"));
    ASSERT_EQ(d.components, 3);
    ASSERT_EQ(d.width, 64);
    // Row 4 and row 28 lie well away from the colour change at row 16, so compression blocks that
    // touch the edge do not affect the samples. The index is (y * 64 + x) * 3.
    const std::uint8_t* top = &d.samples[(4 * 64 + 30) * 3];
    const std::uint8_t* bottom = &d.samples[(28 * 64 + 30) * 3];
    EXPECT_NEAR(top[0], 250, 10);
    EXPECT_NEAR(top[1], 128, 10);
    EXPECT_NEAR(top[2], 0, 10);
    EXPECT_NEAR(bottom[0], 0, 10);
    EXPECT_NEAR(bottom[2], 250, 10);
}

TEST_F(ExportTest, ALibjpegFailureIsReportedAndTheOldFileSurvives) {
    const std::string path = dir.file("big.jpg");
    {
        std::ofstream old(path, std::ios::binary);
        old << "old contents";
    }
    // libjpeg refuses a side above 65500 pixels, so the failure comes from inside the library and
    // after the export has begun.
    const imagefiles::WorkingImage image = makeImage(70000, 1, false);  // above libjpeg's limit
    EXPECT_FALSE(writeJpeg(image, path, black, white, host));
    EXPECT_EQ(host.messages, std::vector<std::string>{"There was an error writing the file"});
    ASSERT_EQ(host.logLines.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the line is libjpeg's own text and is
    // left open.
    EXPECT_EQ(host.logLines[0].rfind("JPEG error: ", 0), 0u);
    const std::vector<std::uint8_t> kept = fileBytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
    // The old file is the sole entry, so the failed export left no partial file beside it.
    EXPECT_EQ(directoryNames(dir.path()), std::vector<std::string>{"big.jpg"});
    EXPECT_EQ(host.waitCursorDepth, 0);
}

TEST_F(ExportTest, MenuCommandsProposeTheObjectNameAndLogTheWrittenPath) {
    imagefiles::WorkingImage image = makeImage(8, 2, false);
    image.meta.objectName = "m42.fts";
    // The answers are used up in the order of the dialogs; nullopt stands for a cancelled one. The
    // command then returns false and adds no log line, though its dialog is still recorded as the
    // third.
    host.answerSaveFile(dir.file("out.bmp"));
    host.answerSaveFile(dir.file("out.JPG"));
    host.answerSaveFile(std::nullopt);
    ASSERT_TRUE(saveAsBmpCommand(image, black, white, host));
    image.meta.objectName = "m42.fit";
    ASSERT_TRUE(saveAsJpegCommand(image, black, white, host));
    EXPECT_FALSE(saveAsJpegCommand(image, black, white, host));

    ASSERT_EQ(host.fileDialogs.size(), 3u);
    const host::FileDialogRequest& bmp = host.fileDialogs[0];
    EXPECT_EQ(bmp.title, "BMP file name to write");
    EXPECT_EQ(bmp.defaultExtension, "bmp");
    EXPECT_EQ(bmp.filter, "*.bmp|*.bmp||");
    // The proposed name is the object name with its image extension replaced, not with a second
    // one added.
    EXPECT_EQ(bmp.initialName, "m42.bmp");
    EXPECT_TRUE(bmp.promptOverwrite);
    const host::FileDialogRequest& jpg = host.fileDialogs[1];
    EXPECT_EQ(jpg.title, "JPG file name to write");
    EXPECT_EQ(jpg.defaultExtension, "JPG");
    EXPECT_EQ(jpg.filter, "*.JPG|*.JPG||");
    EXPECT_EQ(jpg.initialName, "m42.JPG");
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"Exported to " + dir.file("out.bmp"),
                                                       "Saved to " + dir.file("out.JPG")}));
    EXPECT_EQ(directoryNames(dir.path()).size(), 2u);  // no temporary left behind
}

}  // namespace
}  // namespace nj::imagefiles
