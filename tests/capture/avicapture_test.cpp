// The AVI files of the capture engine: the sequence's AVI output (checked
// in its RIFF headers and frame bytes), the brightest frame of capture
// method 2, the simulator's recording through a whole capture sequence,
// and the "&AVI" countdown on virtual time.
#include "capture/avicapture.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "capture/avicapturecommand.h"
#include "capture/capturesequence.h"
#include "capture/imageops.h"
#include "sources/avifilereader.h"
#include "sources/avifilewriter.h"
#include "sources/simulatorsource.h"
#include "sources/v4l2fakeio.h"
#include "sources/v4l2source.h"
#include "tests/support/capturetimer.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;
using namespace nj::common;

using test::TestHost;

// ------------------------------------------------------ RIFF reading ---

struct Chunk {
    std::string id;        // "LIST" chunks are named by their list type
    std::size_t data = 0;  // offset of the chunk's data
    // For a list this leaves out the four bytes of the list type, so data + size is the end of the
    // chunk in both cases.
    std::uint32_t size = 0;
};

// Holds a whole AVI file in memory and finds chunks in it by path, so the tests can check the
// stored bytes without going through the program's own AVI reader. Offsets passed to the number
// readers must lie inside the file, with room for the value.
class RiffFile {
  public:
    explicit RiffFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v = 0;
        // Copied rather than cast, because a chunk offset need not be aligned for the type. The
        // bytes are taken in the machine's order, which equals the file's on a little-endian
        // machine.
        std::memcpy(&v, bytes_.data() + at, 4);
        return v;
    }
    std::uint16_t u16(std::size_t at) const {
        std::uint16_t v = 0;
        std::memcpy(&v, bytes_.data() + at, 2);
        return v;
    }
    std::string tag(std::size_t at) const { return bytes_.substr(at, 4); }
    // The chunk at the end of a path such as "RIFF/hdrl/strl/strh" (first match at each level).
    std::optional<Chunk> find(const std::string& path) const {
        // The range still to be searched. It starts as the whole file and shrinks to the data of
        // the chunk found at each level of the path.
        std::size_t begin = 0, end = bytes_.size();
        std::optional<Chunk> found;
        std::size_t start = 0;
        while (start <= path.size()) {
            // For the last name find returns npos, which min turns into the path length. The start
            // then moves one past the length and ends the loop.
            const std::size_t slash = std::min(path.find('/', start), path.size());
            const std::string name = path.substr(start, slash - start);
            found.reset();
            // The condition leaves room for the eight bytes of tag and size before they are read.
            for (std::size_t at = begin; at + 8 <= end;) {
                const std::string id = tag(at);
                const std::uint32_t size = u32(at + 4);
                const bool list = id == "LIST" || id == "RIFF";
                // A list carries its own name four bytes after the size, so "hdrl" is matched
                // against that and not against "LIST". The outermost chunk is the exception: its
                // type is not "RIFF", so the next test accepts it by its tag.
                const std::string shown = list ? tag(at + 8) : id;
                if (shown == name || (id == "RIFF" && name == "RIFF")) {
                    // A list's data begins after tag, size and type, 12 bytes in, and a plain
                    // chunk's after 8. A list of size 100 at offset 0 gives data 12 and size 96,
                    // ending at 108 like the chunk itself.
                    found = Chunk{shown, at + (list ? 12 : 8), size - (list ? 4 : 0)};
                    break;
                }
                // Chunks start at even offsets, so an odd size is followed by one padding byte: a
                // chunk of 5 bytes takes 8 + 5 + 1 = 14.
                at += 8 + size + (size % 2);
            }
            // A missing level ends the search at once; a later name is not looked for in the wrong
            // list.
            if (!found) return std::nullopt;
            begin = found->data;
            end = found->data + found->size;
            start = slash + 1;
        }
        return found;
    }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// ---------------------------------------------- sequence AVI output ---

WorkingImage makeImage(int width, int height, bool colour) {
    WorkingImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.colourImages = colour;
    // Runs after the size and colour flag are set, since the number of planes and their length are
    // taken from them.
    for (int c = 0; c < image.channelCount(); ++c) image.plane(c).assign(image.pixelCount(), 0);
    return image;
}

class SequenceAviTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    TestHost host;
};

// Writes two frames for each of several sizes, then compares the headers, the frame bytes and the
// index with values worked out here from the same formula that filled the planes.
TEST_F(SequenceAviTest, FramesAreTheLowBytesOfThePlanesBottomUpAndFourPixelAligned) {
    struct Case {
        int width;
        int height;
        bool colour;
        int frameWidth;
    };
    // The frame width is the image width rounded down to a multiple of four: 10 becomes 8 and 642
    // becomes 640, while 8 stays. The columns beyond it are left out of the file.
    for (const Case& c : {Case{10, 3, true, 8}, Case{10, 3, false, 8}, Case{642, 4, true, 640},
                          Case{8, 2, false, 8}}) {
        SCOPED_TRACE(std::to_string(c.width) + (c.colour ? " colour" : " mono"));
        // Each case needs a name of its own, because an output refuses to open on a file that
        // already exists.
        const std::string path =
            dir.file("seq" + std::to_string(c.width) + (c.colour ? "c" : "m") + ".avi");
        WorkingImage image = makeImage(c.width, c.height, c.colour);
        // Values above 255 and below 0: only the low 8 bits are stored.
        auto value = [&](int channel, int x, int y, int frame) {
            // The results run from -100 to 899. Pixel 0,0 of channel 0 is -100 in frame 0, stored
            // as 156, and 200 in frame 1, so a repeated frame or a clamped value would show.
            return (x * 37 + y * 101 + channel * 7 + frame * 300) % 1000 - 100;
        };
        SequenceAviOutput output;
        ASSERT_TRUE(output.open(host, path, image));
        EXPECT_EQ(output.frameWidth(), c.frameWidth);
        for (int frame = 0; frame < 2; ++frame) {
            for (int ch = 0; ch < image.channelCount(); ++ch)
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        image.plane(ch)[y * c.width + x] = value(ch, x, y, frame);
            ASSERT_TRUE(output.append(image));
        }
        // Closed before the file is read back, because the frame count and the index checked below
        // describe the finished recording.
        output.close();
        EXPECT_FALSE(output.isOpen());

        const RiffFile riff(path);
        const auto strh = riff.find("RIFF/hdrl/strl/strh");
        const auto strf = riff.find("RIFF/hdrl/strl/strf");
        ASSERT_TRUE(strh && strf);
        // The handler tag and the stored format are separate things: the tag reads MJPG, while the
        // format header below has compression 0 and the frames are plain 24-bit rows.
        EXPECT_EQ(riff.tag(strh->data), "vids");
        EXPECT_EQ(riff.tag(strh->data + 4), "MJPG");
        // Scale over rate is the time per frame: 71428 / 1000000 s, or about 14 frames per second.
        EXPECT_EQ(riff.u32(strh->data + 20), 71428u);       // scale
        EXPECT_EQ(riff.u32(strh->data + 24), 1000000u);     // rate
        EXPECT_EQ(riff.u32(strh->data + 32), 2u);           // length: the frames written
        EXPECT_EQ(riff.u32(strh->data + 40), 0xFFFFFFFFu);  // quality -1
        // Just the 40-byte bitmap header, with no colour table after it, as suits 24-bit pixels.
        EXPECT_EQ(strf->size, 40u);
        EXPECT_EQ(riff.u32(strf->data), 40u);
        EXPECT_EQ(riff.u32(strf->data + 4), static_cast<std::uint32_t>(c.frameWidth));
        EXPECT_EQ(riff.u32(strf->data + 8), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(riff.u16(strf->data + 12), 1);   // planes
        EXPECT_EQ(riff.u16(strf->data + 14), 24);  // bits
        EXPECT_EQ(riff.u32(strf->data + 16), 0u);  // uncompressed
        // No row padding is counted: a width that is a multiple of four gives rows of a multiple
        // of 12 bytes. For the 10 x 3 image this is 8 * 3 * 3 = 72.
        EXPECT_EQ(riff.u32(strf->data + 20),
                  static_cast<std::uint32_t>(c.frameWidth * c.height * 3));

        const auto movi = riff.find("RIFF/movi");
        ASSERT_TRUE(movi);
        // The list's data starts at its first chunk, so the frames can be walked from here by
        // their sizes.
        std::size_t at = movi->data;
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(riff.tag(at), "00db");
            ASSERT_EQ(riff.u32(at + 4), static_cast<std::uint32_t>(c.frameWidth * c.height * 3));
            const std::string& b = riff.bytes();
            for (int i = 0; i < c.height; ++i)
                for (int j = 0; j < c.frameWidth; ++j) {
                    // File row i counts from the bottom, so with a height of 3, row 0 of the file
                    // is image row 2.
                    const int y = c.height - 1 - i;
                    // The 8 skips the frame chunk's tag and size; each pixel then takes three
                    // bytes in the order blue, green, red.
                    const std::size_t p =
                        at + 8 + (static_cast<std::size_t>(i) * c.frameWidth + j) * 3;
                    // Plane 0 is red, 1 green and 2 blue. A monochrome image has plane 0 alone,
                    // which must appear in all three bytes.
                    const int blue = c.colour ? 2 : 0, green = c.colour ? 1 : 0;
                    ASSERT_EQ(static_cast<std::uint8_t>(b[p]), value(blue, j, y, frame) & 0xFF);
                    ASSERT_EQ(static_cast<std::uint8_t>(b[p + 1]),
                              value(green, j, y, frame) & 0xFF);
                    ASSERT_EQ(static_cast<std::uint8_t>(b[p + 2]), value(0, j, y, frame) & 0xFF);
                }
            // Goes to the next frame without a padding byte, since the frame sizes here are even.
            at += 8 + riff.u32(at + 4);
        }
        // The legacy index marks both frames as key frames.
        const auto idx1 = riff.find("RIFF/idx1");
        ASSERT_TRUE(idx1);
        // Two entries of 16 bytes. The flags are the second field of an entry, hence the offsets 4
        // and 4 + 16 = 20.
        ASSERT_EQ(idx1->size, 32u);
        EXPECT_EQ(riff.u32(idx1->data + 4), 0x10u);
        EXPECT_EQ(riff.u32(idx1->data + 20), 0x10u);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SequenceAviTest, AMonochromeValueOf300IsStoredAs44InAllThreeBytes) {
    const std::string path = dir.file("mono.avi");
    WorkingImage image = makeImage(4, 1, false);
    // 300 is 256 + 44, so its low byte is 44; a clamped value would be stored as 255.
    image.planeRed.assign(4, 300);
    SequenceAviOutput output;
    ASSERT_TRUE(output.open(host, path, image));
    ASSERT_TRUE(output.append(image));
    output.close();
    sources::VideoStreamPtr stream = sources::OpenVideoStream(path);
    ASSERT_TRUE(stream);
    sources::FrameReaderPtr reader = sources::OpenFrameReader(*stream);
    const sources::PackedBitmap* frame = sources::ReadFrame(*reader, 0);
    ASSERT_NE(frame, nullptr);
    // Four pixels of three bytes each. The width of 4 is the smallest that the rounding to four
    // leaves above zero.
    EXPECT_EQ(frame->pixels, std::vector<std::uint8_t>(12, 44));
}

TEST_F(SequenceAviTest, AnExistingFileIsNeverReplaced) {
    const std::string path = dir.file("taken.avi");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before open looks at it.
    std::ofstream(path) << "someone's video";
    SequenceAviOutput output;
    EXPECT_FALSE(output.open(host, path, makeImage(8, 2, false)));
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(host.messages, std::vector<std::string>{"The AVI file name is already in use"});
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone's video");
}

TEST_F(SequenceAviTest, OutputEndsWhenTheImageChangesSizeOrIsTooNarrow) {
    SequenceAviOutput output;
    // A width of 3 rounds down to 0, which leaves nothing to store, so open fails and a following
    // append has no output to write to.
    EXPECT_FALSE(output.open(host, dir.file("narrow.avi"), makeImage(3, 5, false)));
    EXPECT_FALSE(output.append(makeImage(3, 5, false)));

    const std::string path = dir.file("resized.avi");
    ASSERT_TRUE(output.open(host, path, makeImage(8, 2, false)));
    ASSERT_TRUE(output.append(makeImage(8, 2, false)));
    // A frame of another size closes the output by itself. Going back to the first size does not
    // reopen it, so the next append fails too.
    EXPECT_FALSE(output.append(makeImage(12, 2, false)));
    EXPECT_FALSE(output.isOpen());
    EXPECT_FALSE(output.append(makeImage(8, 2, false)));
    // What was written before stays a readable file.
    sources::VideoStreamPtr stream = sources::OpenVideoStream(path);
    ASSERT_TRUE(stream);
    // Only the first 8 x 2 frame counts. The file is readable although the test did not call
    // close.
    EXPECT_EQ(sources::StreamLength(*stream), 1);
}

// ------------------------------------------------------ brightest frame ---

// Writes frames whose pixels are given top row first, width*height values each.
void writeFrames(const std::string& path, int width, int height, int bits,
                 const std::vector<std::vector<std::uint8_t>>& frames) {
    // The assertions in this helper leave the helper and not the calling test, which goes on with
    // whatever file was written.
    sources::AviFilePtr file = sources::CreateAviFile(path);
    ASSERT_TRUE(file);
    sources::AviStreamHeader header;
    header.rate = 30;
    ASSERT_EQ(sources::CreateStream(*file, header), sources::AviStatus::ok);
    sources::BitmapInfoHeader format;
    format.width = width;
    format.height = height;
    format.bitCount = static_cast<std::uint16_t>(bits);
    // Bitmap rows are padded to a multiple of four bytes: 3 grey pixels take 4 bytes, and 2 pixels
    // of 24 bits take 8 instead of 6.
    const std::size_t stride = sources::dibStride(width, bits);
    format.sizeImage = static_cast<std::uint32_t>(stride * height);
    std::vector<sources::RgbQuad> table;
    // Eight-bit frames need a table that maps each index to the same grey level. For 24 bits the
    // condition fails at once and the table stays empty.
    for (int i = 0; bits == 8 && i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table.push_back({v, v, v, 0});
    }
    format.clrUsed = static_cast<std::uint32_t>(table.size());
    ASSERT_EQ(sources::SetFormat(*file, format, table), sources::AviStatus::ok);
    // The length of a row without padding, as the callers give it; the stride is used for the
    // place in the file.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bits / 8;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // Starts as zeros so that the padding bytes have a known value and cannot add to a frame's
        // brightness.
        std::vector<std::uint8_t> dib(format.sizeImage, 0);
        for (int y = 0; y < height; ++y)
            std::copy_n(frames[f].begin() + y * rowBytes, rowBytes,
                        dib.begin() + (height - 1 - y) * stride);
        ASSERT_EQ(sources::WriteFrame(*file, static_cast<std::int64_t>(f), dib),
                  sources::AviStatus::ok);
    }
    ASSERT_EQ(sources::ReleaseFile(file), sources::AviStatus::ok);
}

class BrightestFrameTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    TestHost host;
};

// The frame sums are 6, 12, 12 and 11. Frames 1 and 2 tie, and their different patterns show which
// was taken: a later frame has to be brighter, not just as bright, to replace the best so far.
TEST_F(BrightestFrameTest, TheFirstOfEquallyBrightFramesReplacesThePlanes) {
    // 3 x 2 pixels (rows padded in the file); frames 1 and 2 are equally
    // bright with different patterns, frame 3 is darker.
    const std::vector<std::vector<std::uint8_t>> grey = {
        {1, 1, 1, 1, 1, 1}, {9, 0, 0, 0, 0, 3}, {0, 0, 3, 9, 0, 0}, {2, 2, 2, 2, 2, 1}};
    const std::string path8 = dir.file("grey.avi");
    writeFrames(path8, 3, 2, 8, grey);
    for (bool colour : {false, true}) {
        WorkingImage image = makeImage(3, 2, colour);
        // Filled with 1000, more than a grey byte can hold, so a pixel that was not replaced would
        // show.
        for (int c = 0; c < image.channelCount(); ++c) image.plane(c).assign(6, 1000);
        ASSERT_TRUE(loadBrightestAviFrame(host, path8, image));
        const Plane expected(grey[1].begin(), grey[1].end());
        EXPECT_EQ(image.planeRed, expected) << colour;
        // A grey file has one value per pixel, which goes to all three planes of a colour image.
        if (colour) {
            EXPECT_EQ(image.planeGreen, expected);
            EXPECT_EQ(image.planeBlue, expected);
        }
    }

    // 24-bit: blue, green, red per pixel; colour splits, mono adds them.
    const std::vector<std::vector<std::uint8_t>> bgr = {
        {1, 2, 3, 0, 0, 0}, {10, 20, 30, 0, 0, 1}, {0, 0, 1, 10, 20, 30}};
    const std::string path24 = dir.file("colour.avi");
    writeFrames(path24, 2, 1, 24, bgr);
    WorkingImage colour = makeImage(2, 1, true);
    // The sums are 6, 61 and 61, so frame 1 wins again. Its first pixel 10, 20, 30 is blue 10,
    // green 20 and red 30.
    ASSERT_TRUE(loadBrightestAviFrame(host, path24, colour));
    EXPECT_EQ(colour.planeRed, (Plane{30, 1}));
    EXPECT_EQ(colour.planeGreen, (Plane{20, 0}));
    EXPECT_EQ(colour.planeBlue, (Plane{10, 0}));
    WorkingImage mono = makeImage(2, 1, false);
    ASSERT_TRUE(loadBrightestAviFrame(host, path24, mono));
    // Monochrome adds the three bytes of a pixel: 10 + 20 + 30 = 60 and 0 + 0 + 1 = 1.
    EXPECT_EQ(mono.planeRed, (Plane{60, 1}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(BrightestFrameTest, AFrameOfAnotherSizeStopsTheScanWithAFormatError) {
    const std::string path = dir.file("other.avi");
    // A row of 3 grey pixels is padded to 4 bytes, so a 4 x 2 frame has as many bytes as a 3 x 2
    // one. The width has to be compared, not just the data size.
    writeFrames(path, 4, 2, 8, {std::vector<std::uint8_t>(8, 50)});
    WorkingImage image = makeImage(3, 2, false);
    image.planeRed.assign(6, 7);
    // The result is true even after the format error; it is false below, where the file cannot be
    // opened. The planes keep their old values.
    EXPECT_TRUE(loadBrightestAviFrame(host, path, image));
    EXPECT_EQ(host.messages, std::vector<std::string>{"AVI format error"});
    EXPECT_EQ(image.planeRed, Plane(6, 7));

    EXPECT_FALSE(loadBrightestAviFrame(host, dir.file("missing.avi"), image));
    // Still the one message from before: a missing file is reported by the result alone.
    EXPECT_EQ(host.messages.size(), 1u);
}

// ------------------------------------- capture method 2, end to end ---

class ForwardingHooks : public CaptureHooks {
  public:
    // Keeps references, so the host, image and source must outlive the hooks; the tests declare
    // them earlier for that reason.
    ForwardingHooks(TestHost& host, WorkingImage& image, sources::FrameSource& source)
        : host_(host), image_(image), source_(source) {}
    std::vector<std::string> saved;
    Plane planeAtSave;

    sources::FrameSource* frameSource() override { return &source_; }
    void layoutWindow() override {}
    // Writes no file. It records the path and a copy of the red plane, because the sequence goes
    // on to change the image, and the empty result reports success.
    std::optional<capture::SaveFailure> saveImage(const std::string& path) override {
        saved.push_back(path);
        planeAtSave = image_.planeRed;
        planesSaved.push_back(image_.planeRed);
        return std::nullopt;
    }
    void showImage(int, bool) override {}
    void showCaptionOnly() override {}
    void setCaption(const std::string&) override {}
    bool openAviOutput(const std::string& path) override { return avi.open(host_, path, image_); }
    void appendAviImage() override { avi.append(image_); }
    void closeAviOutput() override { avi.close(); }
    bool loadBrightestAviFrame(const std::string& path) override {
        // The qualified name is needed: inside the class the plain one would find this method and
        // not the free function.
        return capture::loadBrightestAviFrame(host_, path, image_);
    }

    // Counts the calls, so a test can tell a single report from repeated ones, and disconnects the
    // source.
    void sourceLost() override {
        ++lost;
        source_.disconnect();
    }

    SequenceAviOutput avi;
    int lost = 0;
    std::vector<Plane> planesSaved;

  private:
    TestHost& host_;
    WorkingImage& image_;
    sources::FrameSource& source_;
};

// ffmpeg's own decoding of the recording, frame by frame, top row first.
std::vector<std::vector<std::uint8_t>> decodeWithFfmpeg(const std::string& path, int frameBytes) {
    std::vector<std::vector<std::uint8_t>> frames;
    // The quotes keep a path with spaces in one piece, and bgr24 gives three bytes per pixel
    // without row padding. If ffmpeg cannot run, nothing is read and the result is empty, which
    // the caller's frame count catches.
    FILE* pipe =
        popen(("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 -").c_str(), "r");
    if (!pipe) return frames;
    // Must be exactly one decoded frame, width * height * 3 bytes, or the frames would run into
    // each other. An incomplete read ends the loop and is dropped.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(frameBytes));
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) frames.push_back(frame);
    pclose(pipe);
    return frames;
}

// Runs a whole sequence of two images, each taken from a recording made for it, and checks the
// result against a search for the brightest frame done here on ffmpeg's decoding.
TEST(CaptureMethod2Test, TheSimulatorsRecordingGivesEachImageItsBrightestFrame) {
    test::TempDir dir;
    TestHost host;
    sources::SimulatorSource source(host, host);
    ASSERT_TRUE(source.setFrameSize(64, 48));
    ASSERT_TRUE(source.connect(0));
    WorkingImage image;
    CaptureSettings settings;
    settings.imageDirectory = dir.path().string();
    settings.fileNamePrefix = "m2-";
    settings.fileNumber = 1;
    settings.captureMethod = CaptureMethod::aviFile;
    settings.totalImages = 2;
    settings.framesPerImage = 1;
    settings.saveFits = true;
    // Both outputs are on: the hooks record the FITS saves, while the AVI output is really written
    // and takes the first file number.
    settings.saveAvi = true;
    LongExposureSettings longExposure;
    longExposure.parallelControl = true;
    longExposure.exposureMs = 2000;
    longExposure.finaleMs = 500;
    longExposure.postMs = 600;  // a recording of 2 s: 60 frames
    DriftSettings drift;
    ColourMatrix matrix{};
    ForwardingHooks hooks(host, image, source);
    CaptureSequence sequence({host, image, settings, longExposure, drift, matrix, hooks});
    test::CaptureTimer ticks;
    ticks.sequence = &sequence;
    // Connected before the start, so that the timer events the host sends while it runs can reach
    // the sequence.
    host.setTimerListener(&ticks);

    ASSERT_TRUE(sequence.start());
    host.runUntilIdle();

    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_EQ(hooks.saved.size(), 2u);
    EXPECT_EQ(hooks.saved[0], dir.dir() + "m2-002.fit");  // 001 went to the AVI file
    const std::string tempAvi = dir.file("temp.avi");
    ASSERT_TRUE(std::filesystem::exists(tempAvi));

    // The last recording as ffmpeg decodes it: the planes hold its first
    // brightest frame, each pixel the sum of blue, green and red.
    const auto frames = decodeWithFfmpeg(tempAvi, 64 * 48 * 3);
    ASSERT_EQ(frames.size(), 60u);
    std::size_t best = 0;
    std::uint64_t bestSum = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::uint64_t sum = 0;
        for (std::uint8_t b : frames[f]) sum += b;
        // Strictly greater keeps the first of equally bright frames, the same choice the loader
        // must make.
        if (f == 0 || sum > bestSum) {
            best = f;
            bestSum = sum;
        }
    }
    Plane expected(64 * 48);
    // The sum of three bytes can reach 765, so the expected values are not cut to 8 bits.
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = frames[best][3 * i] + frames[best][3 * i + 1] + frames[best][3 * i + 2];
    // planeAtSave was overwritten by the second save, and so belongs to the same image as the
    // recording left in temp.avi.
    EXPECT_EQ(hooks.planeAtSave, expected);

    // The sequence's own AVI output holds both images.
    sources::VideoStreamPtr stream = sources::OpenVideoStream(dir.file("m2-001.avi"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(sources::StreamLength(*stream), 2);
}

TEST(CaptureSourceLostTest, AnUnpluggedCameraEndsTheSequenceWithOnlyTheFramesTaken) {
    test::TempDir dir;
    TestHost host;
    sources::FakeV4l2Io io;
    io.useClock(host, host);
    sources::FakeV4l2Device& camera =
        io.addDevice("/dev/video0", {{V4L2_PIX_FMT_GREY, "Grey", {{4, 2}}, {{1, 30}}}});
    // Each frame is filled with one value, 10 plus its sequence number, over 4 x 2 = 8 bytes.
    // Frames next to each other therefore differ, and a repeated one can be recognised.
    camera.frameMaker = [](std::uint32_t sequence) {
        return std::vector<std::uint8_t>(8, static_cast<std::uint8_t>(10 + sequence));
    };
    sources::V4l2Source source(io, host, host, host, "/dev/video0", "Test cam");
    ASSERT_TRUE(source.connect(0));
    WorkingImage image;
    CaptureSettings settings;
    settings.imageDirectory = dir.path().string();
    settings.fileNamePrefix = "lost-";
    settings.captureMethod = CaptureMethod::clipboard;
    settings.totalImages = 4;
    settings.framesPerImage = 1;
    settings.saveFits = true;
    LongExposureSettings longExposure;
    DriftSettings drift;
    ColourMatrix matrix{};
    ForwardingHooks hooks(host, image, source);
    CaptureSequence sequence({host, image, settings, longExposure, drift, matrix, hooks});
    test::CaptureTimer ticks;
    ticks.sequence = &sequence;
    host.setTimerListener(&ticks);
    // Frames come about 33 ms apart, so 60 ms is too early for the four images asked for.
    // Scheduled before the run, because runUntilIdle returns only when nothing is left to do.
    host.schedule(60, [&] { camera.unplugged = true; });

    ASSERT_TRUE(sequence.start());
    host.runUntilIdle();

    // Exactly one report: the loss must not be handled again by a later tick.
    ASSERT_EQ(hooks.lost, 1);
    EXPECT_FALSE(sequence.running());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "The video capture device is no longer accessible:\nTest cam\nThe capture process "
              "has been aborted.");
    EXPECT_TRUE(host.logged("End capture"));
    // Only images of frames really taken, each of its own frame.
    ASSERT_LT(hooks.saved.size(), 4u);
    // Compares neighbours, so it starts at 1 and does nothing when fewer than two images were
    // saved.
    for (std::size_t i = 1; i < hooks.planesSaved.size(); ++i)
        EXPECT_NE(hooks.planesSaved[i], hooks.planesSaved[i - 1]) << "image " << i << " repeats";
}

TEST(CaptureSourceLostTest, EscapeEndsASequenceWhoseCameraSendsOnlyBrokenFrames) {
    test::TempDir dir;
    TestHost host;
    sources::FakeV4l2Io io;
    io.useClock(host, host);
    // No frameMaker is set, unlike in the test above; the log line checked below shows that taking
    // a frame then fails.
    io.addDevice("/dev/video0", {{V4L2_PIX_FMT_GREY, "Grey", {{4, 2}}, {{1, 30}}}});
    sources::V4l2Source source(io, host, host, host, "/dev/video0", "Test cam");
    ASSERT_TRUE(source.connect(0));
    WorkingImage image;
    CaptureSettings settings;
    settings.imageDirectory = dir.path().string();
    settings.captureMethod = CaptureMethod::clipboard;
    settings.totalImages = 2;
    settings.framesPerImage = 1;
    settings.saveFits = true;
    LongExposureSettings longExposure;
    DriftSettings drift;
    ColourMatrix matrix{};
    ForwardingHooks hooks(host, image, source);
    CaptureSequence sequence({host, image, settings, longExposure, drift, matrix, hooks});
    test::CaptureTimer ticks;
    ticks.sequence = &sequence;
    host.setTimerListener(&ticks);
    // Stands in for the Escape key, five seconds into the virtual time.
    host.schedule(5000, [&] { sequence.requestAbort(); });

    ASSERT_TRUE(sequence.start());
    host.runUntilIdle();

    EXPECT_FALSE(sequence.running());
    EXPECT_TRUE(host.logged("Frame capture failed"));
    EXPECT_TRUE(host.logged("End capture"));
    EXPECT_TRUE(hooks.saved.empty()) << "no image without its frame";
    // A failed frame is not a lost device: the source stays connected and no message is shown,
    // just the log lines.
    EXPECT_EQ(hooks.lost, 0);
    EXPECT_TRUE(host.messages.empty());
}

// ----------------------------------------------------- "&AVI" command ---

class AviCommandTest : public ::testing::Test {
  protected:
    // The source and the command are built on the host, which is declared before them. The ticks
    // are declared before the host, so the listener outlives it.
    AviCommandTest() : source(host, host), command(host) {
        source.setFrameSize(32, 24);
        host.setTimerListener(&ticks);
        ticks.command = &command;
    }
    struct Ticks : host::TimerListener {
        AviRecordingCommand* command = nullptr;
        int captureSteps = 0;
        void onTimer(int id) override {
            // The command sees each tick first. A capture timer tick it does not claim is counted,
            // so a count of 0 shows that none would have gone on to a capture sequence.
            if (!command->onTimer(id) && id == host::captureTimer) ++captureSteps;
        }
    } ticks;
    test::TempDir dir;
    TestHost host;
    sources::SimulatorSource source;
    AviRecordingCommand command;
};

TEST_F(AviCommandTest, CountsDownInTheTitleAndEndsTheWaitWhenTimeIsUp) {
    ASSERT_TRUE(source.connect(0));
    EXPECT_TRUE(AviRecordingCommand::enabled(&source));
    const std::string path = dir.file("night.avi");
    host.answerSaveFile(path);
    host.answerDialog<AviFilePropertiesDialog>([](AviFilePropertiesDialog& d) {
        EXPECT_EQ(d.durationSeconds, 10);
        // 1000000 / 66667 is 14.99993, which is cut and not rounded to two decimals; rounding
        // would show 15.00.
        EXPECT_DOUBLE_EQ(d.frameRateHz, 14.99);  // 66667 us per frame
        d.durationSeconds = 5;
        d.frameRateHz = 14;
        return true;
    });
    // Returns only after the recording has ended, so the answers had to be given before and the
    // checks can follow directly.
    command.run(source, dir.dir());

    ASSERT_EQ(host.fileDialogs.size(), 1u);
    EXPECT_EQ(host.fileDialogs[0].title, "Choose the AVI file name");
    EXPECT_EQ(host.fileDialogs[0].defaultExtension, "avi");
    EXPECT_EQ(host.fileDialogs[0].filter, "AVI Files (*.avi)|*.avi||");
    EXPECT_EQ(host.fileDialogs[0].startDirectory, dir.dir());
    EXPECT_TRUE(host.logged("Capture to AVI: " + path));
    // 1000000 / 14 is 71428.57, cut to whole microseconds.
    EXPECT_EQ(command.parameters.microSecPerFrame, 71428);
    EXPECT_EQ(command.parameters.timeLimitSeconds, 5);
    // Ticks every 2 s; the wait returns at the first tick past the end.
    EXPECT_EQ(host.titles,
              (std::vector<std::string>{"Nightjar - AVI capture in progress; 3 seconds left",
                                        "Nightjar - AVI capture in progress; 1 seconds left",
                                        "Nightjar - image capture application from Tarnhill"}));
    EXPECT_EQ(host.now(), 6000);
    EXPECT_FALSE(command.aviCountdownActive);
    EXPECT_FALSE(host.timerActive(host::captureTimer));
    // Zero means that each wait cursor set was also taken back.
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_EQ(ticks.captureSteps, 0);

    // The entered rate, not the simulator's video rate, in the file.
    sources::VideoStreamPtr stream = sources::OpenVideoStream(path);
    ASSERT_TRUE(stream);
    // The recording stops at its own limit of 5 s, giving 70 frames, although the wait lasted
    // until 6 s.
    EXPECT_EQ(sources::StreamLength(*stream), 5 * 14);
    const sources::AviStreamHeader info = sources::StreamInfo(*stream);
    // A whole number of microseconds per frame cannot give exactly 14: 1000000 / 71428 is about
    // 14.0001, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(info.rate) / info.scale, 14.0, 0.001);
}

TEST_F(AviCommandTest, TheWindowGoesOnWhileRecordingAndEscapeEndsIt) {
    ASSERT_TRUE(source.connect(0));
    const std::string path = dir.file("short.avi");
    host.answerSaveFile(path);
    host.answerDialog<AviFilePropertiesDialog>([](AviFilePropertiesDialog& d) {
        d.durationSeconds = 60;
        d.frameRateHz = 10;
        return true;
    });
    std::vector<std::int64_t> handled;
    // Both events fall due while run is still waiting; they can be handled only if that wait keeps
    // serving the host's events.
    host.schedule(500, [&] { handled.push_back(host.now()); });
    host.schedule(2500, [&] {
        handled.push_back(host.now());
        command.requestAbort();
    });
    command.run(source, dir.dir());

    EXPECT_EQ(handled, (std::vector<std::int64_t>{500, 2500})) << "events are handled meanwhile";
    // The abort came at 2500 ms, so the wait must end within 100 ms and not at the next 2 s tick
    // or the 60 s limit.
    EXPECT_LE(host.now(), 2600) << "Escape ends the recording";
    EXPECT_FALSE(command.aviCountdownActive);
    EXPECT_FALSE(host.timerActive(host::captureTimer));
    EXPECT_EQ(host.lastTitle(), "Nightjar - image capture application from Tarnhill");
    EXPECT_EQ(host.waitCursorDepth, 0);
    sources::VideoStreamPtr stream = sources::OpenVideoStream(path);
    ASSERT_TRUE(stream) << "what was recorded is kept";
    // 2.5 s at 10 frames per second make 25 frames, with one to spare for the moment of the stop.
    EXPECT_NEAR(static_cast<double>(sources::StreamLength(*stream)), 25.0, 1.0);
}

TEST_F(AviCommandTest, CancelOrARefusedRecordingStartsNoCountdown) {
    ASSERT_TRUE(source.connect(0));
    // An empty answer cancels the file dialog. The second run accepts a name but cancels the
    // properties, and must not leave a file behind.
    host.answerSaveFile(std::nullopt);
    command.run(source, dir.dir());
    host.answerSaveFile(dir.file("a.avi"));
    host.answerDialog<AviFilePropertiesDialog>([](AviFilePropertiesDialog&) { return false; });
    command.run(source, dir.dir());
    EXPECT_TRUE(host.titles.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.avi")));

    // The menu rule now forbids the command, but run is called all the same and both dialogs are
    // accepted, so the refusal has to come from starting the recording.
    source.disconnect();
    EXPECT_FALSE(AviRecordingCommand::enabled(&source));
    host.answerSaveFile(dir.file("b.avi"));
    host.answerDialog<AviFilePropertiesDialog>([](AviFilePropertiesDialog&) { return true; });
    command.run(source, dir.dir());
    EXPECT_EQ(host.messages, std::vector<std::string>{"The AVI capture could not be started"});
    EXPECT_FALSE(command.aviCountdownActive);
    // A refused start must leave nothing behind: no countdown, no running timer, no wait cursor,
    // and no title change in any of the three runs.
    EXPECT_FALSE(host.timerActive(host::captureTimer));
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_TRUE(host.titles.empty());
}

}  // namespace
}  // namespace nj::capture
