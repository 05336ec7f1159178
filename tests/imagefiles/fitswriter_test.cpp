/*
 * Checks the FITS writer by comparing the bytes it leaves on disk with text and byte strings built
 * by hand. The small cases compare exact 80-character cards padded with blanks to 2880-byte
 * records; the large ones compare whole files with a slow, simple model of the layout. Failure
 * cases lower the process's file size limit around a write, then look at the returned result, the
 * message on the host, the old file and the directory listing. The last test goes one level up, to
 * the call that chooses file names and planes from a working image.
 */
#include "imagefiles/fitswriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "imagefiles/colourset.h"
#include "imagefiles/fitsheadercards.h"
#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

using test::card;
using test::readAll;

// 2024-03-05 21:07:09 UTC; the tests run with TZ=UTC.
constexpr std::time_t sampleTime = 1709672829;

// The 101 x 51 size here differs on purpose from the sizes the tests pass to the writer. NAXIS1
// and NAXIS2 are expected to follow the arguments, while this size shows up only in the reference
// pixel cards of the full header.
FitsHeaderInfo plainInfo() {
    FitsHeaderInfo info;
    info.meta.imageTime = sampleTime;
    info.meta.imageMillis = 42;
    info.meta.exposureSeconds = 12.5;
    info.meta.objectName = "M 42 test";
    info.framesPerImage = 10;
    info.imageWidth = 101;
    info.imageHeight = 51;
    return info;
}

// Switches on the optional card groups: sky coordinates, TWAIN exposure times and user cards. The
// negative declination and negative Y scale make the expected text cover minus signs in both fixed
// and exponent notation.
FitsHeaderInfo fullInfo() {
    FitsHeaderInfo info = plainInfo();
    imagefiles::SkyCoordinates& sky = info.meta.skyCoordinates;
    sky.present = true;
    sky.raRadians = 1.4633;
    sky.decRadians = -0.0945;
    sky.scaleX = 1.234e-5;
    sky.scaleY = -1.234e-5;
    sky.rotationRadians = 0.01;
    info.meta.twainExposureTimes = {1.5, 2.25, 3.125};
    info.meta.fitsUserCards = {{{"OBSERVER", "Jane Doe"},
                                {"TELESCOP", "C8"},
                                {"INSTRUME", "ToUcam"},
                                {"COMMENT", "night one"}}};
    info.writeTwainTimes = true;
    return info;
}

// The ten cards every header here starts with, so the first optional card has index 10. Width and
// height must come padded on the left to four characters, as in "   3", so that the number ends in
// the same column as the other numeric values. The time card joins sampleTime with the 42 ms as
// 21:07:09.042, and the spaces of the object name are expected as underscores.
std::string leadingCards(const std::string& width, const std::string& height) {
    return card("SIMPLE  =                    T") + card("BITPIX  =                   32") +
           card("NAXIS   =                    2") + card("NAXIS1  =                 " + width) +
           card("NAXIS2  =                 " + height) + card("DATE-OBS= '05/03/24'") +
           card("TIME-OBS= '21:07:09.042'") +
           card("EXPTIME =               12.500 / exposure time in secs") +
           card("COMMENT FramesPerImage 10") + card("OBJECT  = 'M_42_test'");
}

// What write() returns while files may grow to limit bytes, beyond which
// writes fail as on a full disk.
template <class Write>
FitsWriteResult withFileSizeLimit(rlim_t limit, Write write) {
    struct sigaction ignore {
    }, previous{};
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write return an error instead, which is the path under test.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not undo a lowered hard limit.
    limited.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &limited);
    const FitsWriteResult result = write();
    // The limit is lifted before the signal's old action comes back, so no write can meet the
    // limit while the signal would end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    return result;
}

using FitsWriterTest = test::FitsTest;

// Card order matters as much as card text, since the header is compared as one string. CRPIX1 and
// CRPIX2 are 50 and 25, the halves of 101 and 51 rounded down, although the pixels written are 3 x
// 2. CROTA1 and CROTA2 turn 0.01 radians into 0.572958 degrees, while CRVAL and CRDELT stay in
// radians.
TEST_F(FitsWriterTest, FullHeaderIs37CardsInTwoRecords) {
    const std::vector<std::int32_t> pixels(3 * 2, 7);
    ASSERT_EQ(writeFits32(pixels.data(), 3, 2, file("full.fit"), fullInfo(), host),
              FitsWriteResult::Written);
    std::string expected =
        leadingCards("   3", "   2") +
        card("RA      = '05:35:21.819'       / Right ascension at center [hh:mm:ss]") +
        card("DEC     = '-05:24:52.024'      / Declination at center [dd:mm:ss]") +
        card("COMMENT CROTA1 AND CROTA2 ROTATE THE NATURAL (COLUMN,ROW) SYSTEM CLOCKWISE") +
        card("COMMENT ONTO AN EQUATORIAL COORDINATE SYSTEM AT THE SPECIFIED EPOCH.") +
        card("COMMENT CRVALN, AND CRDELTN ARE IN RADIANS. CROTAN IS IN DEGREES.") +
        card("COMMENT PIXEL 1.0 IS ON THE BOUNDARY BETWEEN THE FIRST AND SECOND PIXEL.") +
        card("CRTYPE  = 'Equatorial'         / Physical coord. system type") +
        card("CRTYPE1 = 'Right Ascension'    / AXIS1 physical coordinate system") +
        card("CRPIX1  =                   50 / AXIS1 Ref. pixel number") +
        card("CRVAL1  =             1.463300 / AXIS1 physical coord. of ref. pixel") +
        card("CRDELT1 =         1.234000E-05 / AXIS1 coordinate scale") +
        card("CROTA1  =             0.572958 / AXIS1 rotation angle (degrees)") +
        card("CRTYPE2 = 'Declination'        / AXIS2 physical coordinate system") +
        card("CRPIX2  =                   25 / AXIS2 Ref. pixel number") +
        card("CRVAL2  =            -0.094500 / AXIS2 physical coord. of ref. pixel") +
        card("CRDELT2 =        -1.234000E-05 / AXIS2 coordinate scale") +
        card("CROTA2  =             0.572958 / AXIS2 rotation angle (degrees)") +
        card("EPOCH   =               2000.0 / Epoch of coordinate system") +
        card("COMMENT          ExpTime1                1.500") +
        card("COMMENT          ExpTime2                2.250") +
        card("COMMENT          ExpTime3                3.125") + card("OBSERVER= 'Jane Doe'") +
        card("TELESCOP= 'C8'") + card("INSTRUME= 'ToUcam'") + card("COMMENT = 'night one'") +
        card("BYTESWAP=                    F / not the INTEL way round") + card("END");
    // Catches a mistake in the expected text itself before it is blamed on the writer. Two records
    // hold 72 cards, so 37 cards leave 35 blank ones.
    ASSERT_EQ(expected.size(), 37u * 80);
    expected.append(35 * 80, ' ');

    const std::string bytes = readAll(file("full.fit"));
    // The six pixels take 24 bytes, which zeros fill up to one data record of 2880.
    ASSERT_EQ(bytes.size(), 5760u + 2880u);
    EXPECT_EQ(bytes.substr(0, 5760), expected);
}

TEST_F(FitsWriterTest, PlainHeaderFitsOneRecordAndTenByThreeIsTwoRecords) {
    FitsHeaderInfo info = plainInfo();
    info.meta.fitsUserCards[1].value = "C8";  // only cards with a value are written
    const auto image = test::makeImage(10, 3, [](int x, int y) { return x + 10 * y; });
    ASSERT_EQ(writeFits32(image.planeRed.data(), 10, 3, file("plain.fit"), info, host),
              FitsWriteResult::Written);
    // Ten leading cards, one user card, BYTESWAP and END make 13 of the 36 cards in a record. The
    // other 23 are blank, and the data starts at byte 2880.
    std::string expected = leadingCards("  10", "   3") + card("TELESCOP= 'C8'") +
                           card("BYTESWAP=                    F / not the INTEL way round") +
                           card("END");
    expected.append((36 - 13) * 80, ' ');

    const std::string bytes = readAll(file("plain.fit"));
    ASSERT_EQ(bytes.size(), 5760u);
    EXPECT_EQ(bytes.substr(0, 2880), expected);
    // Bottom row first, big-endian; then zeros to the end of the record.
    const std::string data = bytes.substr(2880);
    // The explicit length is needed because the literal holds zero bytes; without it the string
    // would end at the first one. A row is 10 values of 4 bytes, so row 1 starts at offset 40 and
    // the last value of row 0 is at 116.
    EXPECT_EQ(data.substr(0, 8), std::string("\0\0\0\x14\0\0\0\x15", 8));  // row 2: 20, 21
    EXPECT_EQ(data.substr(40, 4), std::string("\0\0\0\x0a", 4));           // row 1: 10
    EXPECT_EQ(data.substr(116, 4), std::string("\0\0\0\x09", 4));          // row 0: 9
    EXPECT_EQ(data.substr(120), std::string(2760, '\0'));
    EXPECT_EQ(listing(), std::vector<std::string>{"plain.fit"});
}

TEST_F(FitsWriterTest, NegativeAndExtremeValuesAreTwosComplement) {
    const std::vector<std::int32_t> pixels = {-1, INT32_MIN, INT32_MAX, 0x01020304};
    ASSERT_EQ(writeFits32(pixels.data(), 4, 1, file("v.fit"), plainInfo(), host),
              FitsWriteResult::Written);
    EXPECT_EQ(readAll(file("v.fit")).substr(2880, 16),
              std::string("\xFF\xFF\xFF\xFF\x80\0\0\0\x7F\xFF\xFF\xFF\x01\x02\x03\x04", 16));
}

// Zero declination gets a minus sign; the plus appears only for the positive angle. Seconds fill
// six characters, padded with a space rather than a zero. For -0.0945 radians the right ascension
// is about -0.361 h, and adding 24 gives 23.639 h, or 23:38:20.532.
TEST(FitsSexagesimal, ZeroAndSignAndLeadingSpaceOfSeconds) {
    struct Case {
        double radians;
        const char* ra;
        const char* dec;
    } cases[] = {
        {0.0, "'00:00: 0.000'", "'-00:00: 0.000'"},
        {-0.0945, "'23:38:20.532'", "'-05:24:52.024'"},  // RA folded into 0..24 h
        {0.5, "'01:54:35.494'", "'+28:38:52.403'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sexagesimalRa(c.radians), c.ra) << c.radians;
        EXPECT_EQ(sexagesimalDec(c.radians), c.dec) << c.radians;
    }
}

TEST_F(FitsWriterTest, UserCardKeywordOfEightCharactersHasNoSpaceBeforeEquals) {
    FitsHeaderInfo info = plainInfo();
    // "X" checks the opposite case, a short keyword padded to eight characters. The last two
    // entries have no value and must leave no card, so BYTESWAP follows directly at index 12.
    info.meta.fitsUserCards = {{{"OBSERVER", "A B"}, {"X", "y"}, {"", ""}, {"COMMENT", ""}}};
    const std::string header = fits32Header(1, 1, info);
    EXPECT_EQ(header.substr(10 * 80, 160), card("OBSERVER= 'A B'") + card("X       = 'y'"));
    EXPECT_EQ(header.substr(12 * 80, 80).substr(0, 8), "BYTESWAP");
}

TEST_F(FitsWriterTest, CannotCreateIsSilentAndFailedWriteKeepsTheOldFile) {
    const std::vector<std::int32_t> pixels(100 * 100, 5);
    EXPECT_EQ(writeFits32(pixels.data(), 100, 100, file("no/such/dir/x.fit"), plainInfo(), host),
              FitsWriteResult::NotCreated);
    EXPECT_TRUE(host.messages.empty());

    test::writeAll(file("good.fit"), "the good file");
    // A file size limit makes the write fail part-way, as a full disk would.
    const FitsWriteResult result = withFileSizeLimit(10000, [&] {
        return writeFits32(pixels.data(), 100, 100, file("good.fit"), plainInfo(), host);
    });

    EXPECT_EQ(result, FitsWriteResult::WriteError);
    EXPECT_EQ(host.messages, std::vector<std::string>{"There was an error writing the file"});
    EXPECT_EQ(test::readAll(file("good.fit")), "the good file");
    // No partly written file may stay behind beside the old one.
    EXPECT_EQ(listing(), std::vector<std::string>{"good.fit"});
}

// The file as its layout says, built value by value: the header, the rows
// bottom first, each value big-endian, zeros to the end of the record.
std::string layout(const std::string& header, const std::vector<std::int32_t>& plane, int width,
                   int height, int bytesPerPixel) {
    std::string bytes = header;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            // The unsigned type makes the shifts plain bit moves for negative values too. With two
            // bytes per pixel only the low 16 bits are kept, without clamping: -1 gives FF FF and
            // INT32_MIN gives 00 00.
            const auto v =
                static_cast<std::uint32_t>(plane[static_cast<std::size_t>(y) * width + x]);
            for (int b = bytesPerPixel - 1; b >= 0; --b)
                bytes.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        }
    // Rounds up to whole records: 2904 bytes become 5760, while a size that is already a multiple
    // of 2880 stays as it is.
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, '\0');
    return bytes;
}

std::vector<std::int32_t> randomPlane(int width, int height) {
    std::vector<std::int32_t> plane(static_cast<std::size_t>(width) * height);
    std::uint32_t seed = 99;
    // A fixed seed and unsigned wrap-around give the same plane on every run, so a failure can be
    // repeated.
    for (auto& v : plane) v = static_cast<std::int32_t>(seed = seed * 1664525u + 1013904223u);
    const std::int32_t extremes[] = {INT32_MIN, INT32_MAX, -1, 0, 0x8000, 0xFFFF};
    // 1009 leaves remainder 1 when divided by 6, so the indices 0, 1009, 2018 and so on take the
    // six extremes in turn.
    for (std::size_t i = 0; i < plane.size(); i += 1009) plane[i] = extremes[i % 6];
    return plane;
}

// Large files go past the page cache in buffers of several MiB; rows and
// values cross the ends of those buffers, and the last part is no whole
// block.
TEST_F(FitsWriterTest, LargeImagesAreWrittenValueForValueInBothWidths) {
    // The first two cases hold more than 4 MB of pixel data each, the third exactly 1 MiB, and the
    // last two far less.
    const struct Case {
        int width, height, bytesPerPixel;
    } cases[] = {
        {1031, 1027, 4}, {2049, 1100, 2}, {512, 512, 4}, {300, 200, 4}, {4097, 3, 2},
    };
    for (const Case& c : cases) {
        const std::vector<std::int32_t> plane = randomPlane(c.width, c.height);
        // The header is passed through as given, so it says BITPIX 32 even in the two-byte cases.
        // Only the bytes are compared here.
        const std::string header = fits32Header(c.width, c.height, plainInfo());
        test::writeAll(file("big.fit"), "the old file");
        ASSERT_EQ(writeFitsFile(file("big.fit"), header, plane.data(), c.width, c.height,
                                c.bytesPerPixel, host),
                  FitsWriteResult::Written);
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data, as
        // EXPECT_EQ would; the size of the case is printed instead.
        EXPECT_TRUE(readAll(file("big.fit")) ==
                    layout(header, plane, c.width, c.height, c.bytesPerPixel))
            << c.width << " x " << c.height << " x " << c.bytesPerPixel;
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"big.fit"});
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FitsWriterTest, ALargeWriteThatFailsPartWayKeepsTheOldFile) {
    const std::vector<std::int32_t> plane = randomPlane(1031, 1027);
    test::writeAll(file("good.fit"), "the good file");
    // The pixels alone take 1031 x 1027 x 4 = 4235348 bytes, so the write is cut off a little
    // before the middle.
    const FitsWriteResult result = withFileSizeLimit(2000000, [&] {
        return writeFits32(plane.data(), 1031, 1027, file("good.fit"), plainInfo(), host);
    });

    EXPECT_EQ(result, FitsWriteResult::WriteError);
    EXPECT_EQ(host.messages, std::vector<std::string>{"There was an error writing the file"});
    EXPECT_EQ(test::readAll(file("good.fit")), "the good file");
    EXPECT_EQ(listing(), std::vector<std::string>{"good.fit"});
}

// A colour image becomes three files, with the channel's suffix placed before the extension. With
// drift enabled and colour off, a single file without a suffix is expected, holding the red drift
// plane in the drift size of 2 x 1 instead of the image's 4 x 2.
TEST_F(FitsWriterTest, SaveFitsImageWritesColourSetsAndDriftPlanes) {
    imagefiles::WorkingImage image = test::makeImage(4, 2, [](int x, int) { return x; });
    image.colourImages = true;
    image.planeGreen.assign(8, 2);
    image.planeBlue.assign(8, 3);
    image.driftWidth = 2;
    image.driftHeight = 1;
    image.driftRed = {10, 11};
    image.driftGreen = {20, 21};
    image.driftBlue = {30, 31};

    FitsSaveOptions options;
    EXPECT_TRUE(saveFitsImage(image, file("m42.fit"), options, host));
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"m42(blu).fit", "m42(grn).fit", "m42(red).fit"}));
    EXPECT_EQ(readAll(file("m42(grn).fit")).substr(2880, 4), std::string("\0\0\0\x02", 4));
    EXPECT_EQ(readAll(file("m42(blu).fit")).substr(2880, 4), std::string("\0\0\0\x03", 4));

    options.driftEnabled = true;
    image.colourImages = false;
    EXPECT_TRUE(saveFitsImage(image, file("drift.fit"), options, host));
    const std::string drift = readAll(file("drift.fit"));
    // Cards 3 and 4, counted from zero, are NAXIS1 and NAXIS2.
    EXPECT_EQ(drift.substr(3 * 80, 160),
              card("NAXIS1  =                    2") + card("NAXIS2  =                    1"));
    EXPECT_EQ(drift.substr(2880, 8), std::string("\0\0\0\x0a\0\0\0\x0b", 8));
}

}  // namespace
}  // namespace nj::imagefiles
