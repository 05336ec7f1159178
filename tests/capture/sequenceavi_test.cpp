// The capture sequence's own AVI output, checked in its RIFF headers and
// frame bytes, and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "capture/avicapture.h"
#include "sources/avifilereader.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"
#include "tests/support/testimages.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;
using namespace nj::common;

using test::TestHost;

// For a list, data points past the four-byte list type and size leaves it out, so both describe
// the contents alone.
struct Chunk {
    std::string id;        // "LIST" chunks are named by their list type
    std::size_t data = 0;  // offset of the chunk's data
    std::uint32_t size = 0;
};

// Holds the whole file in memory, so it must be built after the output is closed. The number
// readers copy bytes in the machine's own order, which matches RIFF on little-endian machines, and
// the caller must keep the offset plus the width inside the file.
class RiffFile {
  public:
    explicit RiffFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v = 0;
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
        // begin and end bound the chunks searched at the current level. Each match narrows them to
        // its own contents, so a later name is looked for inside that list and not in its
        // neighbours.
        std::size_t begin = 0, end = bytes_.size();
        std::optional<Chunk> found;
        std::size_t start = 0;
        while (start <= path.size()) {
            // Without a further slash, find gives npos and min turns it into the path's end. The
            // last name then sets start to one past the size, which ends the loop.
            const std::size_t slash = std::min(path.find('/', start), path.size());
            const std::string name = path.substr(start, slash - start);
            found.reset();
            for (std::size_t at = begin; at + 8 <= end;) {
                const std::string id = tag(at);
                const std::uint32_t size = u32(at + 4);
                const bool list = id == "LIST" || id == "RIFF";
                // A list is known by the type after its size, such as "hdrl". The outer chunk's
                // type is the file form, not "RIFF", so the test below accepts that one by its id.
                const std::string shown = list ? tag(at + 8) : id;
                if (shown == name || (id == "RIFF" && name == "RIFF")) {
                    // A list at offset 12 with a size field of 100 has its contents at 24 and 96
                    // bytes of them, because the size field counts the type.
                    found = Chunk{shown, at + (list ? 12 : 8), size - (list ? 4 : 0)};
                    break;
                }
                // Chunks start at even offsets, and the pad byte after an odd-sized chunk is not
                // counted in its size.
                at += 8 + size + (size % 2);
            }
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

class SequenceAviTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    TestHost host;
};

TEST_F(SequenceAviTest, FramesAreTheLowBytesOfThePlanesBottomUpAndFourPixelAligned) {
    struct Case {
        int width;
        int height;
        bool colour;
        // The width is cut down to a multiple of four: 10 gives 8 and 642 gives 640. The columns
        // left over at the right edge are not stored.
        int frameWidth;
    };
    for (const Case& c : {Case{10, 3, true, 8}, Case{10, 3, false, 8}, Case{642, 4, true, 640},
                          Case{8, 2, false, 8}}) {
        SCOPED_TRACE(std::to_string(c.width) + (c.colour ? " colour" : " mono"));
        const std::string path =
            dir.file("seq" + std::to_string(c.width) + (c.colour ? "c" : "m") + ".avi");
        WorkingImage image = test::blankImage(c.width, c.height, c.colour);
        // Values above 255 and below 0: only the low 8 bits are stored.
        auto value = [&](int channel, int x, int y, int frame) {
            // The results lie between -100 and 899, so both ends need cutting to a byte: -100 is
            // stored as 156. The 300 per frame makes the two frames differ, so a repeated frame
            // would be noticed.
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
        // The frame count and the index checked below cover the whole sequence, so the file is
        // closed before it is read.
        output.close();
        EXPECT_FALSE(output.isOpen());

        const RiffFile riff(path);
        const auto strh = riff.find("RIFF/hdrl/strl/strh");
        const auto strf = riff.find("RIFF/hdrl/strl/strf");
        ASSERT_TRUE(strh && strf);
        EXPECT_EQ(riff.tag(strh->data), "vids");
        // The stream header names MJPG as its handler while the format below has compression 0 and
        // the frames hold plain pixel bytes. Both fields are pinned as they are written.
        EXPECT_EQ(riff.tag(strh->data + 4), "MJPG");
        // Rate divided by scale is the frame rate: 1000000 / 71428 is about 14 frames a second.
        EXPECT_EQ(riff.u32(strh->data + 20), 71428u);       // scale
        EXPECT_EQ(riff.u32(strh->data + 24), 1000000u);     // rate
        EXPECT_EQ(riff.u32(strh->data + 32), 2u);           // length: the frames written
        EXPECT_EQ(riff.u32(strh->data + 40), 0xFFFFFFFFu);  // quality -1
        EXPECT_EQ(strf->size, 40u);
        EXPECT_EQ(riff.u32(strf->data), 40u);
        EXPECT_EQ(riff.u32(strf->data + 4), static_cast<std::uint32_t>(c.frameWidth));
        EXPECT_EQ(riff.u32(strf->data + 8), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(riff.u16(strf->data + 12), 1);   // planes
        EXPECT_EQ(riff.u16(strf->data + 14), 24);  // bits
        EXPECT_EQ(riff.u32(strf->data + 16), 0u);  // uncompressed
        // Three bytes a pixel and a width divisible by four make each row a multiple of 12 bytes,
        // so rows need no padding to four bytes. For 8 by 3 the image is 72 bytes.
        EXPECT_EQ(riff.u32(strf->data + 20),
                  static_cast<std::uint32_t>(c.frameWidth * c.height * 3));

        const auto movi = riff.find("RIFF/movi");
        ASSERT_TRUE(movi);
        std::size_t at = movi->data;
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(riff.tag(at), "00db");
            ASSERT_EQ(riff.u32(at + 4), static_cast<std::uint32_t>(c.frameWidth * c.height * 3));
            const std::string& b = riff.bytes();
            for (int i = 0; i < c.height; ++i)
                for (int j = 0; j < c.frameWidth; ++j) {
                    // Rows are stored from the bottom up, so the first file row of a three-row
                    // image is y = 2.
                    const int y = c.height - 1 - i;
                    const std::size_t p =
                        at + 8 + (static_cast<std::size_t>(i) * c.frameWidth + j) * 3;
                    // Bytes go blue, green, red, which are planes 2, 1 and 0. A monochrome image
                    // has plane 0 alone, and it fills all three.
                    const int blue = c.colour ? 2 : 0, green = c.colour ? 1 : 0;
                    ASSERT_EQ(static_cast<std::uint8_t>(b[p]), value(blue, j, y, frame) & 0xFF);
                    ASSERT_EQ(static_cast<std::uint8_t>(b[p + 1]),
                              value(green, j, y, frame) & 0xFF);
                    ASSERT_EQ(static_cast<std::uint8_t>(b[p + 2]), value(0, j, y, frame) & 0xFF);
                }
            // No pad byte has to be skipped here, because the frame size is a multiple of 12 and
            // so even.
            at += 8 + riff.u32(at + 4);
        }
        // The legacy index marks both frames as key frames.
        const auto idx1 = riff.find("RIFF/idx1");
        ASSERT_TRUE(idx1);
        // An index entry takes 16 bytes, with its flags four bytes in, so the two frames have
        // theirs at 4 and 20. The value 0x10 is the key frame flag.
        ASSERT_EQ(idx1->size, 32u);
        EXPECT_EQ(riff.u32(idx1->data + 4), 0x10u);
        EXPECT_EQ(riff.u32(idx1->data + 20), 0x10u);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SequenceAviTest, AMonochromeValueOf300IsStoredAs44InAllThreeBytes) {
    const std::string path = dir.file("mono.avi");
    WorkingImage image = test::blankImage(4, 1, false);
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
    // 300 is 256 + 44, and four pixels of three bytes give twelve equal values.
    EXPECT_EQ(frame->pixels, std::vector<std::uint8_t>(12, 44));
}

TEST_F(SequenceAviTest, AnExistingFileIsNeverReplaced) {
    const std::string path = dir.file("taken.avi");
    std::ofstream(path) << "someone's video";
    SequenceAviOutput output;
    // The name is refused with a message before anything is written, and the old contents are
    // compared afterwards to prove it.
    EXPECT_FALSE(output.open(host, path, test::blankImage(8, 2, false)));
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(host.messages, std::vector<std::string>{"The AVI file name is already in use"});
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone's video");
}

TEST_F(SequenceAviTest, OutputEndsWhenTheImageChangesSizeOrIsTooNarrow) {
    SequenceAviOutput output;
    // A width of 3 cut down to a multiple of four is 0, which leaves nothing to store. The output
    // stays closed, so the append that follows fails too.
    EXPECT_FALSE(output.open(host, dir.file("narrow.avi"), test::blankImage(3, 5, false)));
    EXPECT_FALSE(output.append(test::blankImage(3, 5, false)));

    const std::string path = dir.file("resized.avi");
    ASSERT_TRUE(output.open(host, path, test::blankImage(8, 2, false)));
    ASSERT_TRUE(output.append(test::blankImage(8, 2, false)));
    // A different size ends the output for good: the next frame is refused even though it has the
    // original size again.
    EXPECT_FALSE(output.append(test::blankImage(12, 2, false)));
    EXPECT_FALSE(output.isOpen());
    EXPECT_FALSE(output.append(test::blankImage(8, 2, false)));
    // What was written before stays a readable file.
    sources::VideoStreamPtr stream = sources::OpenVideoStream(path);
    ASSERT_TRUE(stream);
    // The one accepted frame is counted, and the refused ones leave no trace in the length.
    EXPECT_EQ(sources::StreamLength(*stream), 1);
}

}  // namespace
}  // namespace nj::capture
