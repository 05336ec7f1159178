// SER files written by the program, read back by an independent reader, by
// ffprobe and by the program's own reader.
#include "sources/serwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "sources/avifilereader.h"
#include "tests/sources/serreference.h"
#include "tests/sources/sertestsupport.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

namespace nj::sources {
namespace {

// 2027-01-02 21:04:05 UTC.
constexpr std::int64_t startTicks = serTicksFromUnixMicros(1798923845LL * 1000000);

// Stamps startTicks on the layout, so a test can compare the times read back with a known instant.
SerLayout lay(std::int32_t colourId, int width, int height, int depth) {
    SerLayout layout;
    layout.colourId = colourId;
    layout.width = width;
    layout.height = height;
    layout.pixelDepth = depth;
    layout.startUtcTicks = startTicks;
    return layout;
}

// A repeatable test frame: values rise by 997 from one to the next and by 31 from one frame to the
// next, wrapped to the pixel depth. At depth 8, value 1 of frame 0 is 997 % 256 = 229 and value 0
// of frame 1 is 31, so shifted values or swapped frames show up in a comparison.
std::vector<std::uint16_t> frameValues(const SerLayout& layout, int f) {
    const std::size_t n =
        static_cast<std::size_t>(layout.width) * layout.height * serPlanes(layout.colourId);
    std::vector<std::uint16_t> v(n);
    // One below the modulus: depth 12 gives 4095 and depth 16 gives 65535, which still fits the
    // 16-bit values.
    const unsigned top = (1u << layout.pixelDepth) - 1;
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint16_t>((i * 997 + f * 31) % (top + 1));
    return v;
}

// Packs values into frame bytes: one byte up to depth 8, two with the low byte first above it. The
// value 0x0102 becomes 02 01, which agrees with the littleEndian field of 1 expected in the
// header.
std::vector<std::uint8_t> stored(const SerLayout& layout, const std::vector<std::uint16_t>& v) {
    std::vector<std::uint8_t> out;
    for (std::uint16_t x : v) {
        out.push_back(static_cast<std::uint8_t>(x & 0xFF));
        if (layout.pixelDepth > 8) out.push_back(static_cast<std::uint8_t>(x >> 8));
    }
    return out;
}

// With -count_frames ffprobe reads the stream through, so nb_read_frames is counted and not copied
// from the header. Its error output joins the result, and a failed popen() gives an empty string;
// either way the caller's comparison fails with what was returned.
std::string ffprobe(const std::string& path, const std::string& entries) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=" +
        entries + " -of csv=p=0 '" + path + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

struct WriteCase {
    const char* name;
    // The test body sets the start time again and adds an observer before it writes.
    SerLayout layout;
    const char* pixelFormat;  // as ffprobe names it
};

class SerWrite : public ::testing::TestWithParam<WriteCase> {};

// The expected values are computed again with frameValues() after the write, so the comparison
// does not depend on anything the writer was handed.
TEST_P(SerWrite, AnIndependentReaderAndFfprobeReadTheFileBackExactly) {
    const WriteCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("jupiter.ser");
    SerLayout layout = c.layout;
    layout.startUtcTicks = startTicks;
    layout.observer = "Observer";
    std::unique_ptr<SerWriter> writer = SerWriter::create(path, layout);
    ASSERT_TRUE(writer);
    for (int f = 0; f < 4; ++f)
        ASSERT_EQ(writer->writeFrame(stored(layout, frameValues(layout, f)),
                                     startTicks + f * serTicksPerSecond / 100),
                  AviStatus::ok);
    EXPECT_FALSE(std::filesystem::exists(path));  // only once finished
    ASSERT_EQ(writer->finish(), AviStatus::ok);

    const test::SerReference r = test::readSerReference(path);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.colorId, layout.colourId);
    EXPECT_EQ(r.width, layout.width);
    EXPECT_EQ(r.height, layout.height);
    EXPECT_EQ(r.depth, layout.pixelDepth);
    EXPECT_EQ(r.littleEndian, 1);
    EXPECT_EQ(r.frameCount, 4);
    // The ninth character must be a space, which shows that the field is padded with spaces and
    // not with zero bytes.
    EXPECT_EQ(r.observer.substr(0, 9), "Observer ");
    EXPECT_EQ(r.dateTimeUtc, startTicks);
    // The same second as startTicks, as Unix time for localtime_r().
    const std::time_t t = 1798923845;
    std::tm local{};
    localtime_r(&t, &local);
    // This header time is local: UTC plus the zone's offset at that moment, turned into ticks. One
    // hour east adds 3600 seconds' worth, so the test holds in whichever zone it runs.
    EXPECT_EQ(r.dateTime, startTicks + local.tm_gmtoff * serTicksPerSecond);
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(r.frames[f], frameValues(layout, f)) << f;
        // 100000 ticks of 100 ns are the 10 ms between two frames.
        EXPECT_EQ(r.times[f], startTicks + f * 100000) << f;
    }
    // For mono8 the whole line reads "7,5,gray,4".
    EXPECT_EQ(ffprobe(path, "width,height,pix_fmt,nb_read_frames"),
              std::to_string(layout.width) + "," + std::to_string(layout.height) + "," +
                  c.pixelFormat + ",4");
}

// Width and height differ in each layout, so swapping them cannot pass. The depths cover one byte
// per value (8) and two (10, 12 and 16); ffprobe names the 10 and 12 bit files as 16-bit formats
// because of their storage.
INSTANTIATE_TEST_SUITE_P(Layouts, SerWrite,
                         ::testing::Values(WriteCase{"mono8", lay(serMono, 7, 5, 8), "gray"},
                                           WriteCase{"mono12", lay(serMono, 6, 4, 12), "gray16le"},
                                           WriteCase{"bayer10", lay(serBayerGrbg, 8, 4, 10),
                                                     "bayer_grbg16le"},
                                           WriteCase{"rgb16", lay(serRgb, 3, 2, 16), "rgb48le"},
                                           WriteCase{"bgr8", lay(serBgr, 5, 3, 8), "bgr24"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerWriter, TheProgramReadsItsOwnSixteenBitFilesWholeEvenWhenFlat) {
    test::TempDir dir;
    const std::string path = dir.file("flat.ser");
    const SerLayout layout = lay(serMono, 4, 3, 16);
    std::unique_ptr<SerWriter> writer = SerWriter::create(path, layout);
    ASSERT_TRUE(writer);
    // A flat frame gives the byte order no clue; a ramp of 16-bit values.
    const std::vector<std::uint16_t> flat(12, 256), ramp = frameValues(layout, 3);
    // The flat value 256 is stored as 00 01; read in the wrong byte order it would come back as 1.
    ASSERT_EQ(writer->writeFrame(stored(layout, flat), startTicks), AviStatus::ok);
    ASSERT_EQ(writer->writeFrame(stored(layout, ramp), startTicks + 1), AviStatus::ok);
    ASSERT_EQ(writer->finish(), AviStatus::ok);
    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    FrameReaderPtr reader = OpenFrameReader(*stream, nullptr, true);
    ASSERT_TRUE(reader);
    for (int f = 0; f < 2; ++f) {
        const PackedBitmap* frame = ReadFrame(*reader, f);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->header.bitCount, 16);
        const std::vector<std::uint16_t>& want = f == 0 ? flat : ramp;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // The packed bitmap keeps its bottom row first, so the top row, y = 0, is row 2 of
                // the three. Each value takes two bytes, low byte first.
                const std::uint8_t* p = frame->pixels.data() + (2 - y) * frame->stride() + 2 * x;
                EXPECT_EQ(p[0] | p[1] << 8, want[y * 4 + x]) << f << " " << x << "," << y;
            }
    }
    EXPECT_EQ(FrameTimeMicros(*stream, 1), unixMicrosFromSerTicks(startTicks + 1));
}

TEST(SerWriter, AFullDiskLeavesAValidFileWithTheFramesWrittenWhole) {
    test::TempDir dir;
    const std::string path = dir.file("full.ser");
    const SerLayout layout = lay(serMono, 40, 30, 8);
    std::unique_ptr<SerWriter> writer = SerWriter::create(path, layout);
    ASSERT_TRUE(writer);
    int written = 0;
    {
        // Room for the 178-byte header, two frames of 40 x 30 = 1200 bytes and half of a third.
        // The block keeps the limit in place through finish(), so the trailer has to fit under it
        // too.
        test::FileSizeLimit limit(178 + 1200 * 2 + 600);
        ASSERT_TRUE(limit.active());
        // Goes on after the first failure: a later frame reported as ok would raise the count
        // above 2.
        for (int f = 0; f < 5; ++f)
            if (writer->writeFrame(stored(layout, frameValues(layout, f)), startTicks + f) ==
                AviStatus::ok)
                ++written;
        EXPECT_TRUE(writer->failed());
        EXPECT_EQ(writer->finish(), AviStatus::ok);
    }
    EXPECT_EQ(written, 2);
    const test::SerReference r = test::readSerReference(path);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.frameCount, 2);
    EXPECT_EQ(r.frames[1], frameValues(layout, 1));
    // The reader looks for the times right after the second frame, at byte 2578, so no part of the
    // broken third frame may be left there.
    EXPECT_EQ(r.times, (std::vector<std::int64_t>{startTicks, startTicks + 1}));
}

TEST(SerWriter, AFileAlreadyThereIsKept) {
    test::TempDir dir;
    const std::string path = dir.file("kept.ser");
    std::ofstream(path) << "keep";
    // Starts as ok, so fileExists can only have come from create().
    AviStatus status = AviStatus::ok;
    EXPECT_FALSE(SerWriter::create(path, lay(serMono, 4, 3, 8), &status));
    EXPECT_EQ(status, AviStatus::fileExists);
    // Still the four bytes of "keep": the refusal came before the file was truncated.
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
}

// The frames are 4 x 3 bytes, so the plain file is 178 + 36 = 214 bytes and the timed one 238.
// Dividing the timed file's 60 bytes after the header by 12 would give five frames; three is right
// because each also has 8 bytes of trailer.
TEST(SerFile, AHeaderThatSaysNoFramesIsReadFromTheFileSize) {
    test::TempDir dir;
    for (bool trailer : {false, true}) {
        test::SerContent content;
        content.frames = {std::vector<std::uint16_t>(12, 5), std::vector<std::uint16_t>(12, 6),
                          std::vector<std::uint16_t>(12, 7)};
        if (trailer) content.times = {startTicks, startTicks + 10, startTicks + 20};
        // writeSer() writes counts from 0 up as they are; the default of -1 would put the true
        // count, 3, in the header.
        content.claimedFrames = 0;
        const std::string path = dir.file(trailer ? "timed.ser" : "plain.ser");
        test::writeSer(path, content);
        VideoStreamPtr stream = OpenVideoStream(path);
        ASSERT_TRUE(stream);
        EXPECT_EQ(StreamLength(*stream), 3) << trailer;
        if (trailer) {
            EXPECT_EQ(FrameTimeMicros(*stream, 2), unixMicrosFromSerTicks(startTicks + 20));
        }
    }
}

}  // namespace
}  // namespace nj::sources
