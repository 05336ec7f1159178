// Our reader on files that FFmpeg's own encoders made (other codecs, key
// frames far apart, reordered frames) and on damaged or hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sources/avifilereader.h"
#include "sources/avifilewriter.h"
#include "tests/support/tempdir.h"

namespace nj::sources {
namespace {

// An 8-bit row of 162 bytes is stored as 164, and a 24-bit row of 486 bytes as 488, so both leave
// two padding bytes for paddingIsZero to look at.
constexpr int width = 162;  // rows of 8- and 24-bit frames need padding
constexpr int height = 120;
// One second at 25 frames a second, as makeVideo asks for. A change to the rate or duration there
// has to be made here too.
constexpr int frameCount = 25;

bool runOk(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Collects the raw bytes a command prints. The exit status is not passed on, and a pipe that fails
// to open gives an empty result, so callers have to check the size they get.
std::vector<std::uint8_t> readAll(const std::string& command) {
    std::vector<std::uint8_t> out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(pipe);
    }
    return out;
}

// Makes a one-second test pattern with the given encoder options.
std::string makeVideo(const test::TempDir& dir, const std::string& name,
                      const std::string& options) {
    const std::string path = dir.file(name);
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
        std::to_string(height) + ":rate=25:duration=1 " + options + " '" + path + "'";
    // A failed command is recorded without leaving the function, since gtest's ASSERT macros
    // cannot be used where a value is returned. The path comes back either way, and the caller
    // then fails on opening it.
    EXPECT_TRUE(runOk(command)) << "needs the ffmpeg command (scripts/install-deps.sh): "
                                << command;
    return path;
}

// The pixel rows of a bitmap without padding, top row first, as ffmpeg's raw output has them.
std::vector<std::uint8_t> topDown(const PackedBitmap& frame) {
    // Gives 1 byte a pixel for 8-bit frames and 3 for 24-bit ones. The 8-bit bytes are copied as
    // palette indexes, without a look at the colour table.
    const int bytes = frame.header.bitCount / 8;
    const std::size_t row = static_cast<std::size_t>(frame.header.width) * bytes;
    std::vector<std::uint8_t> out;
    for (int r = frame.header.height - 1; r >= 0; --r) {
        // Rows lie bottom-up in the bitmap, so counting r down from height - 1 yields the top row
        // first. Stepping by the stride but copying only row bytes skips the padding.
        const auto* start = frame.pixels.data() + r * frame.stride();
        out.insert(out.end(), start, start + row);
    }
    return out;
}

// Whether every padding byte at the end of a row is 0, as a bitmap file has it.
bool paddingIsZero(const PackedBitmap& frame) {
    const std::size_t row =
        static_cast<std::size_t>(frame.header.width) * frame.header.bitCount / 8;
    for (int r = 0; r < frame.header.height; ++r)
        for (std::size_t i = row; i < frame.stride(); ++i)
            if (frame.pixels[r * frame.stride() + i] != 0) return false;
    return true;
}

// Runs over the length of a, so b must point to at least that many bytes. An empty a gives 0
// instead of a division by zero.
double meanAbsDifference(const std::vector<std::uint8_t>& a, const std::uint8_t* b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// The name serves as file name and as test name suffix, so it has to be unique and made of letters
// and digits only. The bits decide whether ffmpeg's reference is made as gray or bgr24.
struct CodecCase {
    const char* name;
    const char* options;
    int bits;
    double tolerance;  // mean absolute difference per byte from ffmpeg's own decoding
};

class AviFfmpegTest : public ::testing::TestWithParam<CodecCase> {
  protected:
    test::TempDir dir;
};

// The first pass reads in order and compares with ffmpeg's decoding within the tolerance. The
// second jumps about and compares with the first pass exactly, so even a lossy codec has to give
// identical bytes after a seek.
TEST_P(AviFfmpegTest, DecodesEveryFrameAndSeeksToExactlyTheSameFrames) {
    const CodecCase& c = GetParam();
    const std::string path = makeVideo(dir, std::string(c.name) + ".avi", c.options);

    AviStatus status = AviStatus::cannotOpen;
    VideoStreamPtr stream = OpenVideoStream(path, &status);
    ASSERT_TRUE(stream) << static_cast<int>(status);
    EXPECT_EQ(StreamLength(*stream), frameCount);
    const AviStreamHeader info = StreamInfo(*stream);
    EXPECT_EQ(info.fccType, streamTypeVideo);
    // Compares the quotient, so any rate and scale pair that comes to 25 passes, not just 25 over
    // 1.
    EXPECT_DOUBLE_EQ(static_cast<double>(info.rate) / info.scale, 25.0);
    FrameReaderPtr reader = OpenFrameReader(*stream, &status);
    ASSERT_TRUE(reader) << static_cast<int>(status);

    const char* pixFmt = c.bits == 8 ? "gray" : "bgr24";
    const std::vector<std::uint8_t> reference =
        readAll("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt " + pixFmt + " -");
    // Raw output has no row padding: 162 x 120 is 19440 bytes for a gray frame and 58320 for
    // bgr24, so 25 frames come to 486000 or 1458000 bytes.
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * c.bits / 8;
    // Guards the pointer arithmetic in the loop, which would run past the end of a short
    // reference.
    ASSERT_EQ(reference.size(), frameBytes * frameCount);

    std::vector<std::vector<std::uint8_t>> sequential;
    for (int n = 0; n < frameCount; ++n) {
        const PackedBitmap* frame = ReadFrame(*reader, n);
        ASSERT_NE(frame, nullptr) << n;
        EXPECT_EQ(frame->header.width, width);
        EXPECT_EQ(frame->header.height, height);
        EXPECT_EQ(frame->header.bitCount, c.bits);
        EXPECT_EQ(frame->header.sizeImage, frame->stride() * height);
        EXPECT_EQ(frame->colourTable.size(), c.bits == 8 ? 256u : 0u);
        EXPECT_TRUE(paddingIsZero(*frame)) << n;
        sequential.push_back(topDown(*frame));
        EXPECT_LE(meanAbsDifference(sequential.back(), reference.data() + n * frameBytes),
                  c.tolerance)
            << "frame " << n;
    }
    EXPECT_EQ(ReadFrame(*reader, frameCount), nullptr);
    // Neighbouring frames must differ, otherwise a seek that lands one frame off would still pass
    // the comparison below.
    for (int n = 1; n < frameCount; ++n) ASSERT_NE(sequential[n], sequential[n - 1]) << n;

    // Backwards, forwards over key frames, repeated, and across the whole file.
    for (int n : {17, 3, 4, 24, 0, 11, 11, 12, 23, 1, 13}) {
        const PackedBitmap* frame = ReadFrame(*reader, n);
        ASSERT_NE(frame, nullptr) << n;
        // Where key frames lie far apart, a frame such as 17 can only be decoded by starting from
        // an earlier key frame, and a step back to 3 must not leave anything of the later frames
        // behind.
        EXPECT_EQ(topDown(*frame), sequential[n]) << "frame " << n;
    }
}

// A tolerance of 0.0 marks the lossless sources, where the reader must match ffmpeg's bytes
// exactly. The lossy ones may be off by 2 levels a byte on average.
INSTANTIATE_TEST_SUITE_P(
    Codecs, AviFfmpegTest,
    ::testing::Values(CodecCase{"mjpeg", "-c:v mjpeg -q:v 3", 24, 2.0},
                      CodecCase{"ffv1", "-c:v ffv1", 24, 0.0},
                      CodecCase{"ffv1grey", "-c:v ffv1 -pix_fmt gray", 8, 0.0},
                      // Key frames 12 apart and B-frames decoded out of order.
                      CodecCase{"mpeg4", "-c:v mpeg4 -q:v 4 -g 12 -bf 2", 24, 2.0},
                      // A colour palette: its frames come out as 24-bit colour.
                      CodecCase{"palette", "-c:v rawvideo -pix_fmt pal8", 24, 0.0},
                      CodecCase{"h264", "-c:v libx264 -g 10 -bf 3", 24, 2.0}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

class AviHostileFileTest : public ::testing::Test {
  protected:
    // Reads every frame the file claims to have; the point is not crashing.
    static int readableFrames(const std::string& path) {
        VideoStreamPtr stream = OpenVideoStream(path);
        // -1 means the file was refused outright, which differs from a file that opens but yields
        // 0 frames.
        if (!stream) return -1;
        FrameReaderPtr reader = OpenFrameReader(*stream);
        if (!reader) return -1;
        int readable = 0;
        // A damaged header may claim a huge length, so the cap keeps the run short.
        const std::int64_t length = std::min<std::int64_t>(StreamLength(*stream), 1000);
        for (std::int64_t n = 0; n < length; ++n) readable += ReadFrame(*reader, n) != nullptr;
        // Reads backwards in steps of 7 to force seeks, for 25 frames 24, 17, 10 and 3. The
        // results are ignored, and a length of 0 skips the loop.
        for (std::int64_t n = length - 1; n >= 0; n -= 7) ReadFrame(*reader, n);
        return readable;
    }

    test::TempDir dir;
};

TEST_F(AviHostileFileTest, FilesThatAreNotVideoAreRefusedWithTheirReason) {
    struct Case {
        std::string path;
        AviStatus expected;
    };
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // reader opens the file. It starts with RIFF but has no AVI header after it.
    std::ofstream(dir.file("text.avi")) << "RIFF this is not a video file at all";
    const std::string audio = dir.file("tone.avi");
    ASSERT_TRUE(runOk("ffmpeg -v error -f lavfi -i sine=duration=0.2 '" + audio + "'"));
    for (const Case& c : {Case{dir.file("missing.avi"), AviStatus::cannotOpen},
                          Case{dir.file("text.avi"), AviStatus::cannotOpen},
                          Case{audio, AviStatus::noVideoStream}}) {
        // Starts as ok so that a refusal which forgets to set the reason is noticed.
        AviStatus status = AviStatus::ok;
        EXPECT_FALSE(OpenVideoStream(c.path, &status)) << c.path;
        EXPECT_EQ(status, c.expected) << c.path;
    }
}

TEST_F(AviHostileFileTest, AnAbsurdFrameWidthIsRefusedBeforeAnythingIsAllocated) {
    const std::string path = dir.file("wide.avi");
    {
        AviFilePtr file = CreateAviFile(path);
        AviStreamHeader header;
        header.rate = 25;
        ASSERT_EQ(CreateStream(*file, header), AviStatus::ok);
        BitmapInfoHeader format;
        format.width = 40000;  // within FFmpeg's own limit, far beyond any camera
        format.height = 4;
        // 40000 pixels of 3 bytes make a stride of 120000, already a multiple of 4, so the four
        // rows take 480000 bytes. The writer accepts the format; only the reader refuses it.
        format.sizeImage = static_cast<std::uint32_t>(dibStride(40000, 24) * 4);
        ASSERT_EQ(SetFormat(*file, format), AviStatus::ok);
        ASSERT_EQ(WriteFrame(*file, 0, std::vector<std::uint8_t>(format.sizeImage)), AviStatus::ok);
        ASSERT_EQ(ReleaseFile(file), AviStatus::ok);
    }
    AviStatus status = AviStatus::ok;
    // The refusal has to come from opening the stream, before there is a frame reader.
    EXPECT_FALSE(OpenVideoStream(path, &status));
    EXPECT_EQ(status, AviStatus::badFrameSize);
}

TEST_F(AviHostileFileTest, TruncatedAndCorruptedFilesReadWithoutCrashing) {
    const std::string source = makeVideo(dir, "source.avi", "-c:v mjpeg -q:v 3");
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Makes sure that the cuts at 100 and 600 bytes really shorten the file and that size() - 10
    // cannot wrap around.
    ASSERT_GT(bytes.size(), 4096u);
    // Shows that the undamaged file yields all 25 frames, so any lower count below comes from the
    // damage.
    ASSERT_EQ(readableFrames(source), frameCount);

    // Cut off at several points, headers included.
    for (std::size_t cut :
         {std::size_t{100}, std::size_t{600}, bytes.size() / 2, bytes.size() - 10}) {
        const std::string path = dir.file("cut" + std::to_string(cut) + ".avi");
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(cut));
        // A file cut inside its headers may be refused with -1, which also counts as fewer than 25
        // frames.
        const int readable = readableFrames(path);
        // The index comes after the frames: cutting it leaves every frame there.
        if (cut == bytes.size() - 10)
            EXPECT_EQ(readable, frameCount) << cut;
        else
            EXPECT_LT(readable, frameCount) << cut;
    }
    // Random bytes overwritten all over the file.
    std::mt19937 random(7);
    // The generator has a fixed seed and carries on from round to round, so the eight damaged
    // files differ from each other but the sequence of random numbers is the same in each run.
    for (int round = 0; round < 8; ++round) {
        std::vector<char> damaged = bytes;
        std::uniform_int_distribution<std::size_t> at(0, damaged.size() - 1);
        for (int i = 0; i < 40; ++i) damaged[at(random)] = static_cast<char>(random());
        const std::string path = dir.file("damaged" + std::to_string(round) + ".avi");
        std::ofstream(path, std::ios::binary)
            .write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        // Only an upper bound can be asked for: depending on where the bytes fall, the result may
        // be anything from -1 for a refusal to all 25 frames.
        EXPECT_LE(readableFrames(path), frameCount) << round;
    }
}

}  // namespace
}  // namespace nj::sources
