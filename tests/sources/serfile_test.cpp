// SER files read through the same frame reader as AVI files.
#include "sources/serfile.h"

#include <gtest/gtest.h>

#include "sources/avifilereader.h"
#include "tests/sources/sertestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::sources {
namespace {

// Frame n as bitmap rows turned back top row first, padding left out.
std::vector<std::uint8_t> topDown(const PackedBitmap& frame) {
    // Bytes of real pixels in a row, without the padding that stride() includes: 4 pixels of 24
    // bits make 12.
    const std::size_t row =
        static_cast<std::size_t>(frame.header.width) * frame.header.bitCount / 8;
    std::vector<std::uint8_t> out;
    // Bitmap rows are stored bottom row first, so walking down from the last gives the top row
    // first. The index must be signed for the loop to end after row 0.
    for (int r = frame.header.height - 1; r >= 0; --r) {
        const auto start = frame.pixels.begin() + static_cast<std::ptrdiff_t>(r * frame.stride());
        out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(row));
    }
    return out;
}

struct SerCase {
    const char* name;
    test::SerContent content;
    int bits;
    std::vector<std::uint8_t> expected;  // frame 0, top row first
};

std::vector<std::uint16_t> ramp(int n, int scale = 1) {
    std::vector<std::uint16_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint16_t>(i * scale));
    return v;
}

// The shift drops the low bits of deep samples, as the reader is expected to do: 3300 shifted by 4
// gives 206. Without a shift the values must already fit a byte.
std::vector<std::uint8_t> bytes(const std::vector<std::uint16_t>& v, int shift = 0) {
    std::vector<std::uint8_t> out;
    for (std::uint16_t x : v) out.push_back(static_cast<std::uint8_t>(x >> shift));
    return out;
}

std::vector<SerCase> cases() {
    std::vector<SerCase> all;
    test::SerContent mono;
    // The two frames differ, so returning the wrong one for frame 0 would be noticed.
    mono.frames = {ramp(12, 20), ramp(12, 3)};
    all.push_back({"mono8", mono, 8, bytes(ramp(12, 20))});

    // Both byte orders carry the same samples and must give the same picture. The largest sample
    // is 11 * 300 = 3300, which fits 12 bits, and 12 bits are brought to 8 by a shift of 4.
    for (int flag : {0, 1}) {
        test::SerContent wide = mono;
        wide.depth = 12;
        wide.bigEndianFlag = flag;
        wide.frames = {ramp(12, 300), ramp(12, 1)};
        all.push_back({flag ? "mono12big" : "mono12little", wide, 8, bytes(ramp(12, 300), 4)});
    }

    test::SerContent rgb = mono;
    rgb.colourId = serRgb;
    rgb.frames = {ramp(36, 7)};
    std::vector<std::uint8_t> bgr;
    // Bitmaps hold blue first, so each triple is reversed: the first pixel is stored as 0, 7, 14
    // and expected as 14, 7, 0. The BGR case below is already in that order and passes unchanged.
    for (int i = 0; i < 12; ++i)
        for (int c : {2, 1, 0}) bgr.push_back(static_cast<std::uint8_t>((3 * i + c) * 7));
    all.push_back({"rgb", rgb, 24, bgr});
    test::SerContent bgrContent = rgb;
    bgrContent.colourId = serBgr;
    all.push_back({"bgr", bgrContent, 24, bytes(ramp(36, 7))});

    // A flat orange through an RGGB mosaic: red 200, greens 100, blue 50.
    test::SerContent bayer = mono;
    bayer.colourId = serBayerRggb;
    bayer.width = 4;
    bayer.height = 4;
    std::vector<std::uint16_t> mosaic;
    // Even rows alternate 200 and 100, odd rows 100 and 50. With a flat colour each channel is
    // constant, so averaging neighbours gives the exact value at the edges too.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            mosaic.push_back(y % 2 == 0 ? (x % 2 == 0 ? 200 : 100) : (x % 2 == 0 ? 100 : 50));
    bayer.frames = {mosaic};
    std::vector<std::uint8_t> orange;
    for (int i = 0; i < 16; ++i) orange.insert(orange.end(), {50, 100, 200});
    all.push_back({"bayer", bayer, 24, orange});
    return all;
}

class SerRead : public ::testing::TestWithParam<SerCase> {};

TEST_P(SerRead, FramesComeOutAsTheBitmapsOfAnAviFile) {
    const SerCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("v.ser");
    test::writeSer(path, c.content);
    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    EXPECT_EQ(StreamLength(*stream), static_cast<std::int64_t>(c.content.frames.size()));
    FrameReaderPtr reader = OpenFrameReader(*stream);
    ASSERT_TRUE(reader);
    const PackedBitmap* frame = ReadFrame(*reader, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header.bitCount, c.bits);
    EXPECT_EQ(frame->header.width, c.content.width);
    EXPECT_EQ(frame->header.sizeImage, frame->stride() * c.content.height);
    // 8-bit frames need a palette of 256 entries, while 24-bit frames carry their colours
    // directly.
    EXPECT_EQ(frame->colourTable.size(), c.bits == 8 ? 256u : 0u);
    EXPECT_EQ(topDown(*frame), c.expected);
    // The index equal to the frame count is the first one past the end and must give null.
    EXPECT_EQ(ReadFrame(*reader, static_cast<std::int64_t>(c.content.frames.size())), nullptr);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, SerRead, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerFile, AHeaderClaimingMoreFramesThanTheFileHoldsIsCutToTheFile) {
    test::TempDir dir;
    test::SerContent content;
    content.frames = {ramp(12), ramp(12)};
    // The header says 50 but two frames are written. The length must be 2, frame 1 readable and
    // frame 2 refused.
    content.claimedFrames = 50;
    test::writeSer(dir.file("short.ser"), content);
    VideoStreamPtr stream = OpenVideoStream(dir.file("short.ser"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(StreamLength(*stream), 2);
    FrameReaderPtr reader = OpenFrameReader(*stream);
    EXPECT_TRUE(ReadFrame(*reader, 1));
    EXPECT_EQ(ReadFrame(*reader, 2), nullptr);
}

TEST(SerFile, TheCaptureTimesGiveTheFrameRate) {
    test::TempDir dir;
    test::SerContent content;
    content.frames = {ramp(12), ramp(12), ramp(12)};
    content.times = {1000000000, 1000000000 + 200000, 1000000000 + 400000};  // 20 ms apart
    test::writeSer(dir.file("t.ser"), content);
    VideoStreamPtr stream = OpenVideoStream(dir.file("t.ser"));
    ASSERT_TRUE(stream);
    const AviStreamHeader header = StreamInfo(*stream);
    // 200000 ticks of 100 ns are 20 ms, or 50 frames a second, expressed as 50000 / 1000.
    EXPECT_EQ(header.rate, 50000u);
    EXPECT_EQ(header.scale, 1000u);
}

TEST(SerFile, CaptureTimesBeforeYearOneAreIgnored) {
    test::TempDir dir;
    test::SerContent content;
    content.frames = {ramp(12), ramp(12), ramp(12)};
    test::writeSer(dir.file("plain.ser"), content);
    // Subtracted as 64-bit integers these wrap to 20 ms apart.
    content.times = {INT64_MAX, 0, INT64_MIN + 400000 - 1};
    // The last time minus the first is 400000 - 2^64, which wraps to 400000. Over two intervals
    // that is 200000 each, a believable 50 frames a second, so the range has to be checked before
    // subtracting.
    test::writeSer(dir.file("hostile.ser"), content);
    VideoStreamPtr plain = OpenVideoStream(dir.file("plain.ser"));
    VideoStreamPtr hostile = OpenVideoStream(dir.file("hostile.ser"));
    ASSERT_TRUE(plain && hostile);
    // The plain file has no capture times, so equal rates show that the impossible ones were
    // ignored and the usual fallback was used.
    EXPECT_EQ(StreamInfo(*hostile).rate, StreamInfo(*plain).rate);
    EXPECT_EQ(StreamInfo(*hostile).scale, StreamInfo(*plain).scale);
}

TEST(SerFile, UnknownLayoutsAndAbsurdSizesAreRefused) {
    test::TempDir dir;
    struct Bad {
        std::int32_t colourId, depth, width;
    };
    // Each case breaks one field: an unknown colour id, a depth above 16, a depth of zero, a
    // negative width and a width too large.
    for (const Bad& b :
         {Bad{5, 8, 4}, Bad{0, 17, 4}, Bad{0, 0, 4}, Bad{0, 8, -4}, Bad{0, 8, 40000}}) {
        test::SerContent content;
        content.colourId = b.colourId;
        content.depth = b.depth;
        content.width = b.width;
        test::writeSer(dir.file("bad.ser"), content);
        // Starts as ok, so the check below proves that the failed open really set a reason.
        AviStatus status = AviStatus::ok;
        EXPECT_FALSE(OpenVideoStream(dir.file("bad.ser"), &status)) << b.colourId << " " << b.depth;
        EXPECT_NE(status, AviStatus::ok);
    }
}

}  // namespace
}  // namespace nj::sources
