// Results of the video tools from SER files: full-depth sums, SER copies
// (dark-subtracted, sharpest) of the same layout, depth and times, and the
// time of the frames on every result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "imagefiles/fitsloader.h"
#include "sources/serfile.h"
#include "stacking/aviprocessing.h"
#include "stacking/avivideo.h"
#include "stacking/sharpness.h"
#include "stacking/stackingdialogs.h"
#include "tests/sources/serreference.h"
#include "tests/sources/sertestsupport.h"
#include "tests/stacking/avitestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::stacking {
namespace {

// 2027-01-02 21:04:05 UTC and frames 10 ms apart.
constexpr std::int64_t startUnix = 1798923845;
// SER times count ticks of 100 ns, ten million to the second, so the Unix time goes in as
// microseconds and a step of 10 ms is 100000 ticks.
constexpr std::int64_t startTicks = sources::serTicksFromUnixMicros(startUnix * 1000000);
constexpr std::int64_t frameTicks = sources::serTicksPerSecond / 100;

// Writes a small video into a temporary directory, queues the dialog answers on the test host,
// runs one tool and checks what came out. The context works on the fixture's own image, so a test
// reads `image` after the call or loads the output file back. The answers must be queued before
// the tool starts, because it asks for them while it runs.
class SerResults : public ::testing::Test {
  protected:
    CombineContext context() {
        CombineContext c{host, image, alignment, pointer};
        c.imageDirectory = dir.dir();
        return c;
    }
    // Frames of 12-bit values near the top of the range, each with a time.
    nj::test::SerContent twelveBit(int frames, int colourId = 0) {
        nj::test::SerContent content;
        content.colourId = colourId;
        content.width = 8;
        content.height = 6;
        content.depth = 12;
        content.bigEndianFlag = 1;  // as the published description says for little-endian
        content.startUtc = startTicks;
        // Ids from 100 up have three values per pixel: a frame of 8 x 6 pixels holds 48 values for
        // mono or Bayer data and 144 for RGB.
        const int planes = colourId >= 100 ? 3 : 1;
        // The values run from 3900 to 4089: inside 12 bits, but far above 8, so a result reduced
        // to 8 bits would fail the comparisons.
        for (int f = 0; f < frames; ++f) {
            std::vector<std::uint16_t> v;
            for (int i = 0; i < 48 * planes; ++i)
                v.push_back(static_cast<std::uint16_t>(3900 + (i * 7 + f * 13) % 190));
            content.frames.push_back(v);
            // Frame f is stamped f + 1 steps after the start, frame 0 at 10 ms and frame 2 at 30
            // ms, which tells a frame's own time from the start time in the header.
            content.times.push_back(startTicks + (f + 1) * frameTicks);
        }
        return content;
    }
    // Little-endian data under the flag 1.
    std::string write(const std::string& name, nj::test::SerContent content) {
        const std::string path = dir.file(name);
        // The parameter is a copy, so the caller's content keeps its flag. With 0 the samples are
        // stored low byte first; the flag in the file is then changed without touching them.
        content.bigEndianFlag = 0;
        nj::test::writeSer(path, content);
        // The flag as the published description has it, over the same bytes.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The header's byte order field begins at byte 22, after the 14-byte file id and two
        // 4-byte integers. Its low byte comes first, so a single 1 written here turns the whole
        // field from 0 to 1.
        f.seekp(22);
        f.put(1);
        return path;
    }
    void wholeRange() {
        // Returning false leaves the frame range as the tool proposes it; the tests count on that
        // being the whole file.
        host.answerDialog<AviFramesDialog>([](AviFramesDialog&) { return false; });
    }

    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image;
    AlignmentSettings alignment;
    PointerState pointer;
};

TEST_F(SerResults, TwelveBitFramesAreSummedWholeAndTheFitsKeepsThem) {
    const nj::test::SerContent content = twelveBit(3);
    const std::string path = write("saturn.ser", content);
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    const std::string fits = dir.file("sum.fit");
    host.answerSaveFile(fits);
    auto c = context();
    EXPECT_EQ(ProcessAviSum(aviFixed, c).used, 3);
    // Pixel 0, for example, must be 3900 + 3913 + 3926 = 11739, well beyond what 12 bits hold.
    for (std::size_t i = 0; i < 48; ++i)
        ASSERT_EQ(image.planeRed[i],
                  content.frames[0][i] + content.frames[1][i] + content.frames[2][i])
            << i;
    // The sum starts with the first frame's time.
    EXPECT_EQ(image.meta.imageTime, startUnix);
    // The start time in the header would give 0 milliseconds here; 10 can come from the stamp of
    // frame 0.
    EXPECT_EQ(image.meta.imageMillis, 10);
    // Loading into a second image checks what the file holds, not what is still in memory.
    imagefiles::WorkingImage back;
    ASSERT_TRUE(imagefiles::loadFitsImage(back, fits, host, host));
    EXPECT_EQ(back.planeRed, image.planeRed);
    EXPECT_EQ(back.meta.imageTime, startUnix);
}

TEST_F(SerResults, FindPeakShowsTheBrightestFrameWholeWithItsTime) {
    nj::test::SerContent content = twelveBit(4);
    // The other frames reach 4089 at most, so a flat 4095 wins whether frames are ranked by their
    // maximum or by their mean.
    content.frames[2] = std::vector<std::uint16_t>(48, 4095);
    const std::string path = write("peak.ser", content);
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    // No file name means the result is not saved; the test looks at the image in memory.
    host.answerSaveFile(std::nullopt);
    auto c = context();
    FindPeakFrame(c);
    EXPECT_EQ(image.planeRed, std::vector<std::int32_t>(48, 4095));
    EXPECT_EQ(image.meta.imageTime, startUnix);
    EXPECT_EQ(image.meta.imageMillis, 30);
}

TEST_F(SerResults, DarkSubtractionOfASerFileWritesASerOfTheSameLayoutDepthAndTimes) {
    // Bayer data is a single plane of raw values, RGB has three values side by side per pixel, so
    // the two take different darks below.
    for (int colourId : {int{sources::serBayerRggb}, int{sources::serRgb}}) {
        const nj::test::SerContent content = twelveBit(3, colourId);
        const std::string name = "m8-" + std::to_string(colourId);
        const std::string path = write(name + ".ser", content);
        host.answerOpenFile(std::vector<std::string>{path});
        image.colourImages = colourId == sources::serRgb;
        // The red and green darks lie inside the range of the frame values, so some differences
        // fall below zero and must end at 0. Three different levels also reveal a plane that was
        // given another plane's dark.
        image.darkRed.assign(48, 3950);
        image.darkGreen.assign(48, 4000);
        image.darkBlue.assign(48, 10);
        auto c = context();
        EXPECT_EQ(DarkSubtractAvi(c, {8, 6, image.colourImages}).used, 3);
        // No save name was queued: the copy lies beside the source, under its name with "_dark"
        // added.
        const nj::test::SerReference r = nj::test::readSerReference(dir.file(name + "_dark.ser"));
        ASSERT_TRUE(r.valid) << colourId;
        EXPECT_EQ(r.colorId, colourId);
        EXPECT_EQ(r.depth, 12);
        EXPECT_EQ(r.dateTimeUtc, startTicks);
        EXPECT_EQ(r.times, content.times);
        ASSERT_EQ(r.frameCount, 3);
        for (int f = 0; f < 3; ++f)
            for (std::size_t i = 0; i < content.frames[f].size(); ++i) {
                // RGB: red, green, blue values; each plane has its own dark.
                const int plane = colourId == sources::serRgb ? static_cast<int>(i % 3) : 0;
                // In RGB frame 0, value 0 is red, 3900 under a dark of 3950, and gives 0; value 2
                // is blue, 3914 over a dark of 10, and gives 3904. Bayer values all use the red
                // dark.
                const int d = plane == 0 ? 3950 : plane == 1 ? 4000 : 10;
                const int v = content.frames[f][i];
                ASSERT_EQ(r.frames[f][i], v > d ? v - d : 0) << colourId << " " << f << " " << i;
            }
    }
}

TEST_F(SerResults, SharpestFramesOfASerFileGoToASerFileAsTheyWere) {
    nj::test::SerContent content = twelveBit(5);
    // Frame 3 the sharpest (a checkerboard), then frame 1; the rest flat.
    for (int f : {0, 2, 4}) content.frames[f] = std::vector<std::uint16_t>(48, 2000);
    // i / 8 is the row, and adding it shifts the pattern by one pixel per row. Pixel 0 is dark
    // while pixel 8, right below it, is 4000; without the row term the result would be vertical
    // stripes.
    for (int i = 0; i < 48; ++i) content.frames[3][i] = (i + i / 8) % 2 ? 4000 : 0;
    const std::string path = write("jupiter.ser", content);
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    host.answerDialog<SharpestFramesDialog>([](SharpestFramesDialog& d) {
        d.count = 2;
        d.toAvi = true;
        return true;
    });
    const std::string out = dir.file("best.ser");
    host.answerSaveFile(out);
    auto c = context();
    FindSharpestAvi(c);
    // Entry 0 is the dialog that opened the source. The title names SER although toAvi is set,
    // because the copy takes the format of its source.
    EXPECT_EQ(host.fileDialogs[1].title, "Save sharpest 2 frames to a SER file");
    const nj::test::SerReference r = nj::test::readSerReference(out);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.depth, 12);
    ASSERT_EQ(r.frameCount, 2);
    EXPECT_EQ(r.frames[0], content.frames[1]);
    EXPECT_EQ(r.frames[1], content.frames[3]);  // the sharpest last
    // The copied frames keep their own stamps, 20 ms and 40 ms after the start, and are not timed
    // anew.
    EXPECT_EQ(r.times, (std::vector<std::int64_t>{content.times[1], content.times[3]}));
}

TEST_F(SerResults, ARefusedSharpestOutputIsShown) {
    const std::string path = write("mars.ser", twelveBit(3));
    const std::string out = dir.file("taken.ser");
    // The temporary stream closes at the end of this statement, so the four bytes are on disk
    // before the tool runs.
    std::ofstream(out) << "keep";
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    host.answerDialog<SharpestFramesDialog>([](SharpestFramesDialog& d) {
        d.count = 2;
        d.toAvi = true;
        return true;
    });
    host.answerSaveFile(out);
    auto c = context();
    FindSharpestAvi(c);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{out + " already exists and was not replaced"});
    // Still the four bytes of "keep": the refusal must come before the file is opened for writing,
    // which would empty it.
    EXPECT_EQ(std::filesystem::file_size(out), 4u);
}

TEST_F(SerResults, SharpestFitsFramesCarryTheirOwnTimes) {
    const nj::test::SerContent content = twelveBit(3);
    const std::string path = write("venus.ser", content);
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    // toAvi keeps its default here, and the chosen frames come out as separate FITS files.
    host.answerDialog<SharpestFramesDialog>([](SharpestFramesDialog& d) {
        d.count = 3;
        return true;
    });
    host.answerSaveFile(dir.file("v.fit"));
    auto c = context();
    FindSharpestAvi(c);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.dir())) {
        const std::string name = entry.path().filename().string();
        // The directory also holds venus.ser, which starts with the same letter, so the bracket
        // has to be part of the test.
        if (name.rfind("v(", 0) != 0) continue;
        // The single digit is enough for frames 0 to 2; ten or more frames would need real
        // parsing.
        const int frame = name[5] - '0';  // v(jj_f).fit
        ++files;
        imagefiles::WorkingImage back;
        ASSERT_TRUE(imagefiles::loadFitsImage(back, entry.path().string(), host, host));
        EXPECT_EQ(back.meta.imageTime, startUnix) << name;
        EXPECT_EQ(back.meta.imageMillis, 10 * (frame + 1)) << name;
    }
    // Without this count the loop would also pass if no file had been written.
    EXPECT_EQ(files, 3);
}

TEST_F(SerResults, AFileWithoutFramesSaysSo) {
    // The size is set but the frame list stays empty, so the file is a header without images.
    nj::test::SerContent empty;
    empty.width = 8;
    empty.height = 6;
    const std::string path = dir.file("empty.ser");
    nj::test::writeSer(path, empty);
    host.answerOpenFile(std::vector<std::string>{path});
    auto c = context();
    ProcessAviSum(aviFixed, c);
    EXPECT_EQ(host.messages, std::vector<std::string>{"The file holds no frames"});
}

TEST_F(SerResults, AnAviWithoutARecordingTimeTakesTheTimeTheFileWasWritten) {
    test::VideoFrames v;
    v.frames = {test::skyFrame(), test::skyFrame()};
    const std::string path = dir.file("old.avi");
    ASSERT_TRUE(test::writeVideo(path, v));
    // Fifty hours back keeps the expected time clearly apart from the moment the test itself runs.
    const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
    std::filesystem::last_write_time(path, written);
    // The file clock may have its own epoch, so the time is converted to the system clock, which
    // counts from 1970, and then cut to whole seconds like imageTime.
    const auto expected = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::file_clock::to_sys(written).time_since_epoch())
                              .count();
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    host.answerSaveFile(std::nullopt);
    auto c = context();
    FindPeakFrame(c);
    EXPECT_EQ(image.meta.imageTime, expected);
}

}  // namespace
}  // namespace nj::stacking
