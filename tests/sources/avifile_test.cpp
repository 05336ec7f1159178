// Our AVI writer read back by ffprobe and by our reader, OpenDML parts
// beyond the first RIFF chunk, and the writer's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "sources/avifilereader.h"
#include "sources/avifileriff.h"
#include "sources/avifilewriter.h"
#include "tests/support/tempdir.h"

namespace nj::sources {
namespace {

// Output of a command line (stdout only).
std::string run(const std::string& command) {
    // Stays empty if the command cannot be started, so a caller comparing the text with an
    // expected one fails.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// ffprobe's "key=value" lines for the first video stream.
std::string probe(const std::string& path, const std::string& entries, bool count = false) {
    // With count set, ffprobe goes through the packets and can report nb_read_packets, which does
    // not rest on the length the header claims. Its error output is merged in, so a complaint
    // about the file also breaks an exact comparison.
    return run("ffprobe -v error -select_streams v:0 " +
               std::string(count ? "-count_packets " : "") + "-show_entries stream=" + entries +
               " -of default=noprint_wrappers=1 '" + path + "' 2>&1");
}

// A bottom-up frame whose bytes depend on the frame number and position.
std::vector<std::uint8_t> patternFrame(int frame, std::size_t bytes) {
    std::vector<std::uint8_t> pixels(bytes);
    // Neighbouring bytes differ by 7 and the same byte in successive frames by 31, both modulo
    // 251, so a shifted row or a wrong frame shows up. Byte 2 of frame 8 is 14 + 248 = 262, which
    // becomes 11. The pattern repeats only after 251 frames, far more than any test writes with
    // it.
    for (std::size_t i = 0; i < bytes; ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(frame) * 31) % 251);
    return pixels;
}

struct Layout {
    int width;
    int height;
    int bits;
};

// Rate over scale gives 25 frames a second. The length is left alone, because the writer has to
// fill it in from the frames it gets.
AviStreamHeader header(int width, int height) {
    AviStreamHeader h;
    h.fccHandler = fourCC('D', 'I', 'B', ' ');
    h.rate = 25;
    h.scale = 1;
    h.frame = AviRect{0, 0, width, height};
    return h;
}

// The positive height marks the rows as bottom-up. The image size includes row padding: 13 x 7 at
// 24 bits has rows of 39 bytes stored as 40, so 280 bytes in all.
BitmapInfoHeader format(const Layout& l) {
    BitmapInfoHeader f;
    f.width = l.width;
    f.height = l.height;
    f.bitCount = static_cast<std::uint16_t>(l.bits);
    f.sizeImage = static_cast<std::uint32_t>(dibStride(l.width, l.bits) * l.height);
    f.clrUsed = l.bits == 8 ? 256 : 0;
    return f;
}

// Entry i is the grey level i, so an 8-bit pixel's index is also its brightness.
std::vector<RgbQuad> greyTable() {
    std::vector<RgbQuad> table(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table[i] = {v, v, v, 0};
    }
    return table;
}

// Writes `frames` pattern frames; returns the frames written.
std::vector<std::vector<std::uint8_t>> writeFile(const std::string& path, const Layout& l,
                                                 int frames, const AviWriteOptions& options = {}) {
    // Follows the order the writer insists on: create, stream, format, frames from 0 upwards,
    // release. Failures are recorded but do not stop the function, since it returns a value;
    // without a file it returns no frames.
    AviStatus status = AviStatus::cannotCreate;
    AviFilePtr file = CreateAviFile(path, &status, options);
    EXPECT_EQ(status, AviStatus::ok);
    if (!file) return {};
    EXPECT_EQ(CreateStream(*file, header(l.width, l.height)), AviStatus::ok);
    const std::vector<RgbQuad> table = l.bits == 8 ? greyTable() : std::vector<RgbQuad>{};
    EXPECT_EQ(SetFormat(*file, format(l), table), AviStatus::ok);
    std::vector<std::vector<std::uint8_t>> written;
    for (int i = 0; i < frames; ++i) {
        // The frame is sizeImage bytes long, so the pattern also fills the padding at the end of
        // each row with bytes that are not zero.
        written.push_back(patternFrame(i, format(l).sizeImage));
        EXPECT_EQ(WriteFrame(*file, i, written.back()), AviStatus::ok) << i;
    }
    EXPECT_EQ(ReleaseFile(file), AviStatus::ok);
    return written;
}

// Our reader gives back exactly the frames written, in any order of access.
void expectFramesReadBack(const std::string& path, const Layout& l,
                          const std::vector<std::vector<std::uint8_t>>& written,
                          const std::vector<std::int64_t>& order) {
    // An ASSERT that fails in here leaves only this function, and the calling test goes on with
    // its next line.
    AviStatus status = AviStatus::cannotOpen;
    VideoStreamPtr stream = OpenVideoStream(path, &status);
    ASSERT_TRUE(stream) << static_cast<int>(status);
    EXPECT_EQ(StreamLength(*stream), static_cast<std::int64_t>(written.size()));
    FrameReaderPtr reader = OpenFrameReader(*stream, &status);
    ASSERT_TRUE(reader) << static_cast<int>(status);
    for (std::int64_t n : order) {
        const PackedBitmap* frame = ReadFrame(*reader, n);
        ASSERT_NE(frame, nullptr) << n;
        EXPECT_EQ(frame->header.width, l.width);
        EXPECT_EQ(frame->header.height, l.height);
        EXPECT_EQ(frame->header.bitCount, l.bits);
        EXPECT_EQ(frame->header.compression, 0u);
        EXPECT_EQ(frame->colourTable.size(), l.bits == 8 ? 256u : 0u);
        // Rows are padded in both; compare the pixel bytes of every row.
        const std::size_t stride = dibStride(l.width, l.bits);
        // Leaves out the padding, because the pattern put arbitrary bytes there and the reader
        // need not give them back. For width 13 at 24 bits that means 39 of every 40 bytes are
        // compared.
        const std::size_t rowBytes = static_cast<std::size_t>(l.width) * l.bits / 8;
        // Has to hold before the loop below, which steps through the pixels by stride without
        // further checks.
        ASSERT_EQ(frame->pixels.size(), stride * l.height);
        for (int r = 0; r < l.height; ++r)
            ASSERT_TRUE(std::equal(frame->pixels.begin() + r * stride,
                                   frame->pixels.begin() + r * stride + rowBytes,
                                   written[n].begin() + r * stride))
                << "frame " << n << " row " << r;
    }
    // The first number past the end and a negative number both give null instead of the nearest
    // frame.
    EXPECT_EQ(ReadFrame(*reader, static_cast<std::int64_t>(written.size())), nullptr);
    EXPECT_EQ(ReadFrame(*reader, -1), nullptr);
}

class AviFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
};

TEST_F(AviFileTest, UncompressedFilesReadBackThroughFfprobeAndOurReader) {
    struct Case {
        Layout layout;
        const char* pixFmt;
    };
    // Odd widths make padded rows.
    for (const Case& c : {Case{{16, 8, 24}, "bgr24"}, Case{{13, 7, 24}, "bgr24"},
                          Case{{12, 5, 8}, "pal8"}, Case{{9, 4, 8}, "pal8"}}) {
        const Layout& l = c.layout;
        SCOPED_TRACE(std::to_string(l.width) + "x" + std::to_string(l.height) + "x" +
                     std::to_string(l.bits));
        // The name holds only the width, which is enough because the four layouts have different
        // widths.
        const std::string path = dir.file("out" + std::to_string(l.width) + ".avi");
        const auto written = writeFile(path, l, 6);
        EXPECT_EQ(probe(path, "codec_name,width,height,pix_fmt,r_frame_rate,nb_frames"),
                  "codec_name=rawvideo\nwidth=" + std::to_string(l.width) +
                      "\nheight=" + std::to_string(l.height) + "\npix_fmt=" + c.pixFmt +
                      "\nr_frame_rate=25/1\nnb_frames=6\n");
        // Reads straight through first, then with jumps back, jumps forward and the same frame
        // twice in a row.
        expectFramesReadBack(path, l, written, {0, 1, 2, 3, 4, 5});
        expectFramesReadBack(path, l, written, {5, 2, 3, 0, 4, 4, 1});
    }
}

TEST_F(AviFileTest, StreamInfoCarriesTheRateLengthAndFrameOfTheWrittenHeader) {
    const std::string path = dir.file("info.avi");
    writeFile(path, {20, 10, 24}, 3);
    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    const AviStreamHeader info = StreamInfo(*stream);
    EXPECT_EQ(info.fccType, streamTypeVideo);
    EXPECT_EQ(info.rate, 25u);
    EXPECT_EQ(info.scale, 1u);
    // The header passed in had no length set, so the 3 has to come from the writer counting
    // frames.
    EXPECT_EQ(info.length, 3u);
    EXPECT_EQ(info.quality, -1);
    EXPECT_EQ(info.frame.right, 20);
    EXPECT_EQ(info.frame.bottom, 10);
}

// Small parts stand in for the 1 GiB ones, so many AVIX parts are checked cheaply.
TEST_F(AviFileTest, FramesBeyondTheFirstRiffPartStayReadable) {
    const std::string path = dir.file("parts.avi");
    const Layout l{64, 48, 24};  // 9216 bytes a frame
    AviWriteOptions options;
    // 60 frames of 9216 bytes are 552960 bytes of pixels against a limit of 163840 a part, which
    // is more than three parts can hold. Hence at least three AVIX parts are expected after the
    // first.
    options.partLimitBytes = 160 * 1024;
    const auto written = writeFile(path, l, 60, options);

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t parts = 0;
    // The four letters cannot turn up inside a frame's pixels: neighbouring bytes of the pattern
    // differ by 7 modulo 251, while A and V are 21 apart. So each hit is a part header.
    for (std::size_t at = bytes.find("AVIX"); at != std::string::npos;
         at = bytes.find("AVIX", at + 1))
        ++parts;
    EXPECT_GE(parts, 3u);
    EXPECT_EQ(probe(path, "nb_read_packets", true), "nb_read_packets=60\n");
    // Starts at the far end and goes back to the first frame, so the reader has to find frames
    // across parts without having read up to them.
    expectFramesReadBack(path, l, written, {59, 0, 30, 31, 32, 10, 58, 59});
}

TEST_F(AviFileTest, AFileOverOneGibibyteStaysReadable) {
    const std::string path = dir.file("large.avi");
    const Layout l{1024, 1024, 24};  // 3 MiB a frame
    AviFilePtr file = CreateAviFile(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(CreateStream(*file, header(l.width, l.height)), AviStatus::ok);
    ASSERT_EQ(SetFormat(*file, format(l)), AviStatus::ok);
    const int frames = 360;  // 1.05 GiB
    // One buffer of 3 MiB is filled anew for every frame, so the test never holds the whole
    // gibibyte in memory.
    std::vector<std::uint8_t> pixels(format(l).sizeImage);
    for (int i = 0; i < frames; ++i) {
        // The value wraps at 256, so frame 359 is filled with 103 and frame 345 with 89. The four
        // frames checked below all have different values.
        std::fill(pixels.begin(), pixels.end(), static_cast<std::uint8_t>(i));
        ASSERT_EQ(WriteFrame(*file, i, pixels), AviStatus::ok) << i;
    }
    ASSERT_EQ(ReleaseFile(file), AviStatus::ok);
    // Makes sure the file really passes the size in question: 360 x 3145728 is 1132462080 bytes,
    // and 1 GiB is 1073741824.
    ASSERT_GT(std::filesystem::file_size(path), std::uintmax_t{1} << 30);

    EXPECT_EQ(probe(path, "nb_read_packets", true), "nb_read_packets=360\n");
    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    EXPECT_EQ(StreamLength(*stream), frames);
    FrameReaderPtr reader = OpenFrameReader(*stream);
    ASSERT_TRUE(reader);
    // The first gibibyte has room for 341 whole frames, so 345, 346 and the last one lie beyond
    // it, while frame 1 checks the way back to the start.
    for (int n : {frames - 1, 1, 345, 346}) {
        const PackedBitmap* frame = ReadFrame(*reader, n);
        ASSERT_NE(frame, nullptr) << n;
        EXPECT_EQ(frame->pixels.front(), static_cast<std::uint8_t>(n));
        EXPECT_EQ(frame->pixels.back(), static_cast<std::uint8_t>(n));
    }
    // Reader and stream are let go before the file is removed, since some systems refuse to delete
    // an open file and others keep its space in use until it is closed.
    reader.reset();
    stream.reset();
    std::filesystem::remove(path);
}

TEST_F(AviFileTest, WriterRefusesCallsOutOfOrderAndExistingFilesWhenAskedTo) {
    const std::string path = dir.file("order.avi");
    AviFilePtr file = CreateAviFile(path);
    ASSERT_TRUE(file);
    const Layout l{8, 2, 24};
    EXPECT_EQ(SetFormat(*file, format(l)), AviStatus::badHeader);  // no stream yet
    AviStreamHeader noRate = header(8, 2);
    noRate.rate = 0;
    // A refused header does not use up the one stream allowed, as the valid call after it
    // succeeds.
    EXPECT_EQ(CreateStream(*file, noRate), AviStatus::badHeader);
    ASSERT_EQ(CreateStream(*file, header(8, 2)), AviStatus::ok);
    EXPECT_EQ(CreateStream(*file, header(8, 2)), AviStatus::badHeader);  // one stream only
    const std::vector<std::uint8_t> pixels(format(l).sizeImage, 1);
    EXPECT_EQ(WriteFrame(*file, 0, pixels), AviStatus::badHeader);  // no format yet
    ASSERT_EQ(SetFormat(*file, format(l)), AviStatus::ok);
    // Frame numbers start at 0 and rise by one. The refused frame 1 changes nothing, so the writer
    // still accepts 0 next, and then refuses a second 0.
    EXPECT_EQ(WriteFrame(*file, 1, pixels), AviStatus::frameOutOfOrder);
    EXPECT_EQ(WriteFrame(*file, 0, pixels), AviStatus::ok);
    EXPECT_EQ(WriteFrame(*file, 0, pixels), AviStatus::frameOutOfOrder);
    EXPECT_EQ(SetFormat(*file, format(l)), AviStatus::badHeader);  // frames are written
    // Only the accepted frame counts, out of four calls to WriteFrame.
    EXPECT_EQ(FramesWritten(*file), 1);
    EXPECT_EQ(ReleaseFile(file), AviStatus::ok);

    const auto size = std::filesystem::file_size(path);
    AviWriteOptions newOnly;
    newOnly.replaceExisting = false;
    AviStatus status = AviStatus::ok;
    EXPECT_FALSE(CreateAviFile(path, &status, newOnly));
    EXPECT_EQ(status, AviStatus::fileExists);
    // An unchanged size shows that the refused call did not truncate the recording already there.
    EXPECT_EQ(std::filesystem::file_size(path), size);
    // The folder does not exist, which is reported as a failure to create and not as an existing
    // file.
    EXPECT_FALSE(CreateAviFile(dir.file("missing/x.avi"), &status));
    EXPECT_EQ(status, AviStatus::cannotCreate);
}

TEST_F(AviFileTest, AFileWithoutFramesOpensWithLengthZero) {
    const std::string path = dir.file("empty.avi");
    writeFile(path, {8, 8, 24}, 0);
    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    // A recording stopped before its first frame is still a valid file: it opens, has length 0 and
    // lets a reader be made, which then has nothing to return.
    EXPECT_EQ(StreamLength(*stream), 0);
    FrameReaderPtr reader = OpenFrameReader(*stream);
    ASSERT_TRUE(reader);
    EXPECT_EQ(ReadFrame(*reader, 0), nullptr);
}

// Lowest byte first, as RIFF stores its numbers: 0x01020304 is appended as 04 03 02 01.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, so the file is written out and closed before the function
    // returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// What our writer leaves when it is killed after `frames` frames: the
// header as first written (no lengths, no index) and the frame chunks.
std::vector<std::vector<std::uint8_t>> writeUnfinishedFile(const std::string& path, const Layout& l,
                                                           int frames) {
    // The lengths and frame totals are left at their defaults, so a reader cannot learn the frame
    // count from this header.
    riff::HeaderValues values;
    values.stream = header(l.width, l.height);
    values.format = format(l);
    std::vector<std::uint8_t> bytes = riff::fileHeader(values);
    std::vector<std::vector<std::uint8_t>> written;
    for (int i = 0; i < frames; ++i) {
        written.push_back(patternFrame(i, format(l).sizeImage));
        appendU32(bytes, fourCC('0', '0', 'd', 'b'));
        // Each chunk is its four-letter code, its size and then the data. RIFF pads chunks of odd
        // size to an even one; the layout used here has frames of 144 bytes, so no pad byte is
        // written.
        appendU32(bytes, static_cast<std::uint32_t>(written.back().size()));
        bytes.insert(bytes.end(), written.back().begin(), written.back().end());
    }
    writeBytes(path, bytes);
    return written;
}

// Frames 0 .. count-1 with every third one dropped (an empty chunk), as a
// camera driver that misses frames records them.
std::vector<std::vector<std::uint8_t>> writeFileWithGaps(const std::string& path, const Layout& l,
                                                         int count) {
    AviFilePtr file = CreateAviFile(path);
    EXPECT_TRUE(file);
    if (!file) return {};
    EXPECT_EQ(CreateStream(*file, header(l.width, l.height)), AviStatus::ok);
    EXPECT_EQ(SetFormat(*file, format(l)), AviStatus::ok);
    std::vector<std::vector<std::uint8_t>> written;
    for (int i = 0; i < count; ++i) {
        // Drops numbers 2, 5, 8 and so on: of 28 frames 9 are empty and 19 hold pixels. The empty
        // entry stays in the list, so its index remains the frame number.
        written.push_back(i % 3 == 2 ? std::vector<std::uint8_t>{}
                                     : patternFrame(i, format(l).sizeImage));
        // The writer takes an empty frame as a normal one that uses up its number. Skipping the
        // call instead would make the next frame out of order.
        EXPECT_EQ(WriteFrame(*file, i, written.back()), AviStatus::ok) << i;
    }
    EXPECT_EQ(ReleaseFile(file), AviStatus::ok);
    return written;
}

TEST_F(AviFileTest, FilesWithoutOrWithAShortIndexCountEveryFrameTheyHold) {
    const Layout l{8, 6, 24};
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> written;
    };
    // Each name has to match the file made beside it, as the loop builds the path from the name
    // again.
    const std::vector<Case> cases{
        {"unfinished", writeUnfinishedFile(dir.file("unfinished.avi"), l, 30)},
        {"gaps", writeFileWithGaps(dir.file("gaps.avi"), l, 28)},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".avi");
        VideoStreamPtr stream = OpenVideoStream(path);
        ASSERT_TRUE(stream) << c.name;
        // Dropped frames count towards the length, so the file with gaps has 28 frames and not 19.
        EXPECT_EQ(StreamLength(*stream), static_cast<std::int64_t>(c.written.size())) << c.name;

        // The same frame for the same number, read onwards, backwards or at random.
        std::vector<std::int64_t> order(c.written.size());
        std::iota(order.begin(), order.end(), 0);
        std::vector<std::int64_t> shuffled = order;
        // The fixed seed gives the same order on repeated runs with the same standard library.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
        std::vector<std::int64_t> backwards(order.rbegin(), order.rend());
        // Every order gets a new reader, so nothing it learned about the file in one pass can help
        // it in the next.
        for (const auto& sequence : {order, backwards, shuffled}) {
            FrameReaderPtr reader = OpenFrameReader(*stream);
            ASSERT_TRUE(reader) << c.name;
            for (std::int64_t n : sequence) {
                const PackedBitmap* frame = ReadFrame(*reader, n);
                const std::vector<std::uint8_t>& expected = c.written[static_cast<std::size_t>(n)];
                // A dropped frame has to come back as null and not as a copy of the frame before
                // it. The loop then goes on, which also checks that the reader recovers after a
                // gap.
                if (expected.empty()) {
                    EXPECT_EQ(frame, nullptr) << c.name << " dropped frame " << n;
                    continue;
                }
                ASSERT_NE(frame, nullptr) << c.name << " frame " << n;
                // The whole buffer can be compared here because a row of 8 pixels takes 24 bytes,
                // a multiple of 4, and so has no padding.
                EXPECT_EQ(frame->pixels, expected) << c.name << " frame " << n;
            }
        }
    }
}

TEST_F(AviFileTest, AHeaderClaimingBillionsOfFramesIsBoundByTheFile) {
    const Layout l{8, 6, 24};
    riff::HeaderValues values;
    values.stream = header(l.width, l.height);
    // The largest value of a signed 32-bit number, put into all three places that state a frame
    // count, so no field in the header gives the true one.
    values.stream.length = 2147483647;
    values.format = format(l);
    values.framesInFirstPart = 2147483647;
    values.totalFrames = 2147483647;
    const std::string path = dir.file("claims.avi");
    writeBytes(path, riff::fileHeader(values));  // and an empty movie list
    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    // No file can hold more frames than it has bytes, which is the general bound. With no frame
    // chunk at all, the exact answer is 0.
    EXPECT_LE(StreamLength(*stream), static_cast<std::int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(StreamLength(*stream), 0);
}

TEST_F(AviFileTest, OnlyAviFilesAreReadAndOnlyFromTheFileNamed) {
    const Layout l{8, 6, 24};
    writeFile(dir.file("other.avi"), l, 3);
    // Shows that the file named in the script and the playlist opens by itself, so their refusal
    // below cannot be blamed on a bad target.
    ASSERT_TRUE(OpenVideoStream(dir.file("other.avi")));
    // A concatenation script and a playlist that call themselves AVI files.
    std::ofstream(dir.file("script.avi")) << "ffconcat version 1.0\nfile other.avi\n";
    std::ofstream(dir.file("list.avi"))
        << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nother.avi\n#EXT-X-ENDLIST\n";
    // A sound video in another container under an AVI name, which must be refused for its contents
    // whatever the name says.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=16x8:duration=0.2 -c:v "
                           "ffv1 -f matroska '" +
                           dir.file("matroska.avi") + "'")
                              .c_str()),
              0)
        << "needs the ffmpeg command (scripts/install-deps.sh)";
    for (const char* name : {"script.avi", "list.avi", "matroska.avi"}) {
        AviStatus status = AviStatus::ok;
        EXPECT_FALSE(OpenVideoStream(dir.file(name), &status)) << name;
        EXPECT_EQ(status, AviStatus::cannotOpen) << name;
    }
}

// Names in the folder besides the ones listed.
std::vector<std::string> otherFiles(const std::string& folder, std::vector<std::string> known) {
    // The order of the names is whatever the folder gives, so callers look only at how many there
    // are.
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

std::string contents(const std::string& path) {
    // A file that cannot be opened reads as an empty string, which differs from the texts the
    // tests expect.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(AviFileTest, ARecordingTakesItsNameOnlyWhenItIsWrittenWhole) {
    const Layout l{8, 6, 24};
    const std::string path = dir.file("night.avi");
    // Three ways to end a recording: released complete, released before a format was set, and
    // given up on purpose. Only the first may replace the file that was there.
    enum class End { release, noFormat, abandon };
    for (End end : {End::release, End::noFormat, End::abandon}) {
        // Puts the old text back for every round, since the round that succeeds leaves a recording
        // under this name.
        std::ofstream(path, std::ios::trunc) << "the file that was there";
        // Read and write for the owner and read for the group is not what a new file usually gets,
        // so permissions that were not carried over would show up at the end.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read);
        AviFilePtr file = CreateAviFile(path);
        ASSERT_TRUE(file);
        ASSERT_EQ(CreateStream(*file, header(l.width, l.height)), AviStatus::ok);
        if (end != End::noFormat) {
            ASSERT_EQ(SetFormat(*file, format(l)), AviStatus::ok);
            ASSERT_EQ(WriteFrame(*file, 0, patternFrame(0, format(l).sizeImage)), AviStatus::ok);
        }
        EXPECT_EQ(contents(path), "the file that was there") << "untouched while recording";
        // The frames go into one temporary in the same folder, which is why the named file can
        // stay as it is until the release.
        EXPECT_EQ(otherFiles(dir.path().string(), {"night.avi"}).size(), 1u)
            << "one temporary beside it";

        if (end == End::abandon) {
            AbandonFile(file);
        } else {
            // Compares two truth values: the release must succeed for the complete recording and
            // must fail for the one without a format.
            EXPECT_EQ(ReleaseFile(file) == AviStatus::ok, end == End::release);
        }
        // Holds for all three endings, so failing and abandoning have to remove the temporary as
        // well.
        EXPECT_TRUE(otherFiles(dir.path().string(), {"night.avi"}).empty()) << "no temporary left";
        if (end == End::release) {
            VideoStreamPtr stream = OpenVideoStream(path);
            ASSERT_TRUE(stream);
            EXPECT_EQ(StreamLength(*stream), 1);
            EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                          std::filesystem::perms::group_read)
                << "the replaced file's permissions are kept";
        } else {
            EXPECT_EQ(contents(path), "the file that was there") << "a failed recording";
        }
    }
}

TEST_F(AviFileTest, ANameTakenWhileRecordingIsNotReplacedWhenAskedNotTo) {
    const Layout l{8, 6, 24};
    const std::string path = dir.file("capture001.avi");
    AviWriteOptions keep;
    keep.replaceExisting = false;
    AviStatus status = AviStatus::ok;
    // The name is still free at this point, so creation succeeds even though replacing is not
    // allowed.
    AviFilePtr file = CreateAviFile(path, &status, keep);
    ASSERT_TRUE(file);
    ASSERT_EQ(CreateStream(*file, header(l.width, l.height)), AviStatus::ok);
    ASSERT_EQ(SetFormat(*file, format(l)), AviStatus::ok);
    // Takes the name between creation and release. A check made only at creation would miss this
    // file and overwrite it.
    std::ofstream(path) << "made by someone else meanwhile";
    // The release has to test the name again and report the conflict. The other file keeps its
    // text, and the temporary is removed, so this recording is not kept.
    EXPECT_EQ(ReleaseFile(file), AviStatus::fileExists);
    EXPECT_EQ(contents(path), "made by someone else meanwhile");
    EXPECT_TRUE(otherFiles(dir.path().string(), {"capture001.avi"}).empty());
}

}  // namespace
}  // namespace nj::sources
