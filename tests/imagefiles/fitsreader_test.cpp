/*
 * Runs the FITS reader over files from the real writer and over files put together byte by byte.
 * Literal cards go through fitsBytes, which adds END and the padding, and the fixture reads the
 * result into a shared image whose planes and metadata are then compared. That image keeps its
 * state between reads within a test, which some tests rely on and others must undo. Besides good
 * files, the tests cover damaged and missing ones, date and time cards, and which metadata is
 * preset or kept when a card is absent.
 */
#include "imagefiles/fitsreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imagefiles/fitswriter.h"
#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

using test::card;

// A FITS file from literal cards (END is added) and raw data bytes.
std::string fitsBytes(const std::vector<std::string>& cards, const std::string& data,
                      bool padData = true) {
    std::string bytes;
    for (const std::string& c : cards) bytes += card(c);
    bytes += card("END");
    // Rounds up to whole records: 6 cards are 480 bytes and become 2880, while exactly 2880 bytes
    // stay as they are. Headers are filled with blanks, data with zeros.
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
    bytes += data;
    // Without this padding a file can end in the middle of its pixels, as the truncated case
    // needs.
    if (padData) bytes.resize((bytes.size() + 2879) / 2880 * 2880, '\0');
    return bytes;
}

// Sizes are passed as text so that tests can give values no int holds. Short ones are padded to
// four characters, which makes them end in column 30.
std::vector<std::string> sizeCards(int bitpix, const std::string& width,
                                   const std::string& height) {
    return {"SIMPLE  =                    T",
            "BITPIX  =                   " + std::to_string(bitpix),
            "NAXIS   =                    2", "NAXIS1  =                 " + width,
            "NAXIS2  =                 " + height};
}

class FitsReaderTest : public test::FitsTest {
  protected:
    bool read(const std::string& name) { return readFitsFile(image, file(name), host, host); }
    std::time_t todayMidnight() const {
        const std::time_t now = host.wallClock().seconds;
        // Works in whole days of 86400 seconds, which gives local midnight only in UTC.
        return now - now % 86400;  // TZ=UTC in the tests
    }
    imagefiles::WorkingImage image;
};

TEST_F(FitsReaderTest, ReadsBackWhatTheWriterWrote) {
    // The values run from -200000 to 200002, so sign and high bytes are both put to the test.
    const auto written = test::makeImage(5, 3, [](int x, int y) { return (x - 2) * 100000 + y; });
    FitsHeaderInfo info;
    info.meta.imageTime = 1709672829;  // 2024-03-05 21:07:09
    info.meta.imageMillis = 42;
    info.meta.exposureSeconds = 12.5;
    info.meta.objectName = "M 42 test";
    info.meta.skyCoordinates = {true, 1.4633, -0.0945, 1.25e-5, -2.5e-5, 0.25};
    info.framesPerImage = 16;
    ASSERT_EQ(writeFits32(written.planeRed.data(), 5, 3, file("a.fit"), info, host),
              FitsWriteResult::Written);

    ASSERT_TRUE(read("a.fit"));
    EXPECT_EQ(image.imageWidth, 5);
    EXPECT_EQ(image.imageHeight, 3);
    EXPECT_EQ(image.planeRed, written.planeRed);
    const imagefiles::ImageMetadata& meta = image.meta;
    EXPECT_EQ(meta.imageTime, 1709672829);
    EXPECT_EQ(meta.imageMillis, 42);
    EXPECT_DOUBLE_EQ(meta.exposureSeconds, 12.5);
    // The writer stores blanks in the name as underscores, so the name does not come back as it
    // was given.
    EXPECT_EQ(meta.objectName, "M_42_test");
    EXPECT_EQ(meta.fileFramesPerImage, 16);
    EXPECT_EQ(meta.lastBitpix, 32);
    EXPECT_TRUE(meta.skyCoordinates.present);
    // Sky values pass through decimal text in the cards, so they are compared within a tolerance.
    EXPECT_NEAR(meta.skyCoordinates.raRadians, 1.4633, 1e-6);
    EXPECT_NEAR(meta.skyCoordinates.decRadians, -0.0945, 1e-6);
    EXPECT_NEAR(meta.skyCoordinates.scaleX, 1.25e-5, 1e-10);
    EXPECT_NEAR(meta.skyCoordinates.scaleY, -2.5e-5, 1e-10);
    EXPECT_NEAR(meta.skyCoordinates.rotationRadians, 0.25, 1e-6);
    EXPECT_TRUE(host.messages.empty());
}

// Pixels of 8 and 16 bits are taken as unsigned and stay within their width after scaling: 0xC8
// with BSCALE 2 and BZERO 10 gives 200 * 2 + 10 = 410, of which the low 8 bits are 154. Pixels of
// 32 bits are signed, and fractions are cut toward zero, so -7 * 0.5 = -3.5 becomes -3.
TEST_F(FitsReaderTest, DataOfEveryWidthWithAndWithoutScaling) {
    struct Case {
        const char* name;
        int bitpix;
        std::vector<std::string> extraCards;
        // Big-endian pixel bytes. Data with a zero byte need an explicit length, since a plain
        // literal would end there.
        std::string data;
        std::vector<std::int32_t> pixels;
    } cases[] = {
        {"unsigned 16", 16, {}, std::string("\xFF\xFF\x80\x00\x00\x01", 6), {65535, 32768, 1}},
        {"BZERO 32768",
         16,
         {"BZERO   =                32768"},
         std::string("\x80\x00\x7F\xFF\x00\x00", 6),
         {0, 65535, 32768}},
        {"8 bit", 8, {}, std::string("\xFF\x00\x07", 3), {255, 0, 7}},
        {"8 bit scaled",
         8,
         {"BSCALE  =                  2.0", "BZERO   =                   10"},
         std::string("\xC8\x00\x01", 3),
         {154, 10, 12}},
        {"32 bit scaled",
         32,
         {"BSCALE  =                  0.5"},
         std::string("\x00\x00\x00\x07\xFF\xFF\xFF\xF9\x00\x00\x00\x00", 12),
         {3, -3, 0}},
        // Unsigned 32-bit data: the sums keep the low 32 bits.
        {"32 bit BZERO 2^31",
         32,
         {"BZERO   =           2147483648"},
         std::string("\x80\x00\x00\x00\x7F\xFF\xFF\xFF\x00\x00\x00\x05", 12),
         {0, -1, -2147483643}},
        {"8 bit negative BZERO",
         8,
         {"BZERO   =                   -5"},
         "\x03\x05\xFF",
         {254, 0, 250}},
        {"16 bit BZERO -32768",
         16,
         {"BZERO   =               -32768"},
         std::string("\x80\x01\x00\x00\xFF\xFF", 6),
         {1, 32768, 32767}},
        {"16 bit huge BZERO",
         16,
         {"BZERO   =        1000000000000"},
         std::string("\x00\x01\x00\x02\x00\x03", 6),
         {0x1001, 0x1002, 0x1003}},  // 10^12 = 0xE8D4A51000
        {"fractional BZERO",
         32,
         {"BZERO   =                  0.5"},
         std::string("\x00\x00\x00\x02\xFF\xFF\xFF\xFE\x00\x00\x00\x00", 12),
         {2, -1, 0}},
        {"BZERO with BSCALE",
         16,
         {"BSCALE  =                    3", "BZERO   =                   -7"},
         std::string("\x00\x02\x00\x00\x00\x03", 6),
         {65535, 65529, 2}},  // -1 and -7 keep their low 16 bits
    };
    for (const Case& c : cases) {
        // Three pixels in one row, so the order of rows plays no part here.
        std::vector<std::string> cards = sizeCards(c.bitpix, "   3", "   1");
        cards.insert(cards.end(), c.extraCards.begin(), c.extraCards.end());
        test::writeAll(file("d.fit"), fitsBytes(cards, c.data));
        ASSERT_TRUE(read("d.fit")) << c.name;
        EXPECT_EQ(image.planeRed, c.pixels) << c.name;
    }
}

// More rows than one read call takes, of every data width.
TEST_F(FitsReaderTest, TallImagesOfEveryWidthComeBackRowForRow) {
    const int width = 3, height = 2500;
    for (int bitpix : {8, 16, 32}) {
        std::string data;
        std::vector<std::int32_t> expected(static_cast<std::size_t>(width) * height);
        for (int r = 0; r < height; ++r) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v =
                    static_cast<std::uint32_t>(r * 7 + x) % (bitpix == 8 ? 256u : 65536u);
                // Writes the highest byte first, as FITS data are big-endian.
                for (int b = bitpix / 8 - 1; b >= 0; --b) data += static_cast<char>(v >> (8 * b));
                // The first row in the file is the bottom row of the image, so file row r lands in
                // row height - 1 - r.
                expected[static_cast<std::size_t>(height - 1 - r) * width + x] =
                    static_cast<std::int32_t>(v);
            }
        }
        test::writeAll(file("tall.fit"), fitsBytes(sizeCards(bitpix, "   3", "2500"), data));
        ASSERT_TRUE(read("tall.fit")) << bitpix;
        EXPECT_EQ(image.planeRed, expected) << bitpix;
    }
}

TEST_F(FitsReaderTest, RowsAreStoredBottomUpAndDataFollowAFullHeaderRecord) {
    // 35 cards and END fill the first record exactly; data start at 2880.
    std::vector<std::string> cards = sizeCards(16, "   2", "   2");
    while (cards.size() < 35) cards.push_back("COMMENT filler");
    test::writeAll(file("r.fit"), fitsBytes(cards, std::string("\0\1\0\2\0\3\0\4", 8)));
    // Proves that the header takes exactly one record; with one card more, the test would miss the
    // edge it is meant for.
    ASSERT_EQ(test::readAll(file("r.fit")).size(), 5760u);
    ASSERT_TRUE(read("r.fit"));
    // The file holds the rows 1 2 and 3 4, and the second of them is the top row.
    EXPECT_EQ(image.planeRed, (std::vector<std::int32_t>{3, 4, 1, 2}));
}

// The size cards come after ENDTIME and ENDIAN, so a reader that stopped at either would not know
// the size. With END there are 41 cards, five more than one record holds.
TEST_F(FitsReaderTest, OnlyTheEndKeywordEndsTheHeader) {
    // Cards whose keywords begin with END, early in a header of two records.
    std::vector<std::string> cards = {"SIMPLE  =                    T", "ENDTIME = '22:13:20'",
                                      "ENDIAN  = 'BIG'"};
    for (const std::string& c : sizeCards(16, "   2", "   1")) cards.push_back(c);
    while (cards.size() < 40) cards.push_back("COMMENT filler");
    test::writeAll(file("e.fit"), fitsBytes(cards, std::string("\0\7\1\0", 4)));
    ASSERT_EQ(test::readAll(file("e.fit")).size(), 3 * 2880u);
    ASSERT_TRUE(read("e.fit"));
    // The bytes 00 07 and 01 00 are 7 and 256.
    EXPECT_EQ(image.planeRed, (std::vector<std::int32_t>{7, 256}));
    EXPECT_TRUE(host.messages.empty());
}

// The status tells which check failed: 2 for SIMPLE, 3 for BITPIX, 4 for NAXIS, 5 and 6 for the
// two sizes, 9 for a header without END and 10 for too little data. A 2 by 2 image of 32 bits
// needs 16 bytes, so 15 are refused.
TEST_F(FitsReaderTest, DamagedFilesAreRefusedWithAStatusCode) {
    const std::string data4(16, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    } cases[] = {
        {"bad SIMPLE",
         fitsBytes({"SIMPLE  =                    F", "BITPIX  =                   32",
                    "NAXIS   =                    2", "NAXIS1  =                    2",
                    "NAXIS2  =                    2"},
                   data4),
         2},
        {"unreadable BITPIX", fitsBytes({"BITPIX  =                    x"}, data4), 3},
        {"float BITPIX", fitsBytes(sizeCards(-32, "   2", "   2"), data4), 3},
        {"BITPIX 64", fitsBytes(sizeCards(64, "   2", "   2"), data4), 3},
        {"NAXIS not in column 30",
         fitsBytes({"SIMPLE  =                    T", "NAXIS   =                   2"}, data4), 4},
        {"NAXIS 3", fitsBytes({"NAXIS   =                    3"}, data4), 4},
        {"huge NAXIS1", fitsBytes(sizeCards(32, "2000000000", "   1"), data4), 5},
        {"zero NAXIS1", fitsBytes(sizeCards(32, "   0", "   2"), data4), 5},
        {"overflowing NAXIS1", fitsBytes(sizeCards(32, "99999999999999999999", "   2"), data4), 5},
        {"negative NAXIS2", fitsBytes(sizeCards(32, "   2", "  -3"), data4), 6},
        {"no END", card("SIMPLE  =                    T") + card("BITPIX  =                   32"),
         9},
        {"empty file", "", 9},
        {"truncated data", fitsBytes(sizeCards(32, "   2", "   2"), std::string(15, '\0'), false),
         10},
        {"large size, small file", fitsBytes(sizeCards(32, "1000000", "1000000"), data4), 10},
    };
    for (const Case& c : cases) {
        // Starts afresh for each file, because values such as the last BITPIX carry over from one
        // read to the next. The old 7 by 9 image is there to show what a failure clears and what
        // it leaves.
        image = imagefiles::WorkingImage();
        image.imageWidth = 7;
        image.imageHeight = 9;
        image.planeRed.assign(63, 1);
        image.meta.imageValid = true;
        host.messages.clear();
        test::writeAll(file("bad.fit"), c.bytes);
        EXPECT_FALSE(read("bad.fit")) << c.name;
        EXPECT_EQ(host.messages, std::vector<std::string>{"Error reading fits file - error " +
                                                          std::to_string(c.status)})
            << c.name;
        // A failed read drops the old pixels and the valid flag but keeps the old width and
        // height, so the size alone does not show that an image is loaded.
        EXPECT_TRUE(image.planeRed.empty()) << c.name;
        EXPECT_FALSE(image.meta.imageValid) << c.name;
        EXPECT_EQ(image.imageWidth, 7) << c.name;
        EXPECT_EQ(image.imageHeight, 9) << c.name;
    }
}

TEST_F(FitsReaderTest, MissingFileIsReportedAndLeavesThePlanes) {
    image.planeRed.assign(4, 9);
    image.meta.imageTime = 12345;
    image.meta.exposureSeconds = 3;
    const std::string path = file("nothing.fit");
    EXPECT_FALSE(read("nothing.fit"));
    EXPECT_EQ(host.messages, std::vector<std::string>{"You have attempted to load a non existent "
                                                      "file [" +
                                                      path + "].\nCheck your method or script."});
    // Unlike a damaged file, a missing one leaves the old pixels alone. The time and exposure are
    // preset all the same.
    EXPECT_EQ(image.planeRed, std::vector<std::int32_t>(4, 9));
    EXPECT_EQ(image.meta.imageTime, todayMidnight());
    EXPECT_EQ(image.meta.exposureSeconds, 0);
}

// Two-digit dates are read day first unless the first number cannot be a day, as in 99/12/31.
// Years wrap around the century: 85 is 1985 and 24 is 2024. Digits past the millisecond are cut,
// so .1239 gives 123.
TEST_F(FitsReaderTest, DateAndTimeCards) {
    struct Case {
        std::vector<std::string> cards;
        bool fromToday;    // the time is counted from today's midnight
        std::time_t time;  // seconds since the epoch, or after midnight
        int millis;
    } cases[] = {
        {{"DATE-OBS= '05/03/24'", "TIME-OBS= '21:07:09.042'"}, false, 1709672829, 42},
        {{"TIME-OBS= '21:07:09'", "DATE-OBS= '05/03/24'"}, false, 1709672829, 0},     // any order
        {{"DATE-OBS= '99/12/31'"}, false, 946598400, 0},                              // year first
        {{"DATE-OBS= '15/06/85'", "UT      = '01:02:03.5'"}, false, 487645323, 500},  // UT card
        {{"TIME-OBS= '01:00:00.05'"}, true, 3600, 50},     // a fraction, not a count of ms
        {{"TIME-OBS= '01:00:00.1239'"}, true, 3600, 123},  // past a millisecond
        {{"TIME-OBS= '01:00:00.'"}, true, 3600, 0},
        {{"DATE-OBS= '2024-03-05'"}, false, 1709596800, 0},  // four-digit year
        {{"TIME-OBS= '01:00:00'"}, true, 3600, 0},           // no date
    };
    for (const Case& c : cases) {
        // The smallest valid image, one 8-bit pixel, since only the metadata matters here.
        std::vector<std::string> cards = sizeCards(8, "   1", "   1");
        cards.insert(cards.end(), c.cards.begin(), c.cards.end());
        test::writeAll(file("t.fit"), fitsBytes(cards, std::string(1, '\0')));
        ASSERT_TRUE(read("t.fit")) << c.cards[0];
        // Without a date card the time counts from today's midnight; with one, the expected value
        // is already complete.
        EXPECT_EQ(image.meta.imageTime, (c.fromToday ? todayMidnight() : 0) + c.time) << c.cards[0];
        EXPECT_EQ(image.meta.imageMillis, c.millis) << c.cards[0];
    }
}

// The name, frame count and BITPIX outlive a file that has no cards for them, while the time and
// the sky coordinates are preset. The file also does without SIMPLE and NAXIS.
TEST_F(FitsReaderTest, HeaderValuesWithoutCardsArePresetOrKept) {
    image.meta.objectName = "kept";
    image.meta.fileFramesPerImage = 33;
    image.meta.exposureSeconds = 9;
    image.meta.skyCoordinates.present = true;
    // BITPIX missing: the BITPIX of the last file read still holds.
    image.meta.lastBitpix = 16;
    test::writeAll(file("p.fit"),
                   fitsBytes({"NAXIS1  =                    1", "NAXIS2  =                    1",
                              "EXPOSURE=                  2.5"},
                             std::string("\x01\x02", 2)));
    ASSERT_TRUE(read("p.fit"));
    // Two bytes make one pixel, 1 * 256 + 2 = 258, which shows that the kept BITPIX of 16 was
    // used.
    EXPECT_EQ(image.planeRed, std::vector<std::int32_t>{258});
    EXPECT_EQ(image.meta.objectName, "kept");
    EXPECT_EQ(image.meta.fileFramesPerImage, 33);
    // The exposure is taken from an EXPOSURE card here and replaces the old 9.
    EXPECT_EQ(image.meta.exposureSeconds, 2.5);
    EXPECT_FALSE(image.meta.skyCoordinates.present);
    EXPECT_EQ(image.meta.imageTime, todayMidnight());
}

}  // namespace
}  // namespace nj::imagefiles
