/*
 * Checks the search for the sharpest or least sharp frames in a video or a series of FITS files.
 * The ranking list, the sharpness measure and the numbering of file names are tested alone, then
 * the commands that join them. The command tests blur one base field a known number of times, so
 * the right ranking is known beforehand: more blur means less sharp. Saved files are read back and
 * compared pixel by pixel with the plane that should be in them.
 */
#include "stacking/sharpness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/imageops.h"
#include "imagefiles/fitsloader.h"
#include "sources/avifilereader.h"
#include "stacking/stackingdialogs.h"
#include "tests/stacking/avitestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::stacking {
namespace {

using test::videoHeight;
using test::videoWidth;

// A 3 x 3 box blur, applied `times` times (edges keep their value).
std::vector<std::int32_t> blurred(std::vector<std::int32_t> plane, int times) {
    for (int t = 0; t < times; ++t) {
        // Each pass reads from plane and writes to a copy, so pixels already blurred do not feed
        // into their neighbours, and the border keeps its value.
        std::vector<std::int32_t> out = plane;
        for (int y = 1; y < videoHeight - 1; ++y)
            for (int x = 1; x < videoWidth - 1; ++x) {
                int sum = 0;
                for (int v = -1; v <= 1; ++v)
                    for (int u = -1; u <= 1; ++u) sum += plane[(y + v) * videoWidth + x + u];
                // The integer division drops the remainder; expected planes come from this same
                // function, so they match exactly.
                out[y * videoWidth + x] = sum / 9;
            }
        plane = std::move(out);
    }
    return plane;
}

TEST(SharpnessList, EqualValuesKeepTheirOrderAndAFlatImageIsNeverKept) {
    SharpnessList list(3, false);
    // With three places the list goes 5, then 9 5, then 9 7 5. The second 9 goes behind the first
    // and pushes out the 5, and the 0 is not taken.
    for (auto [s, k] : std::vector<std::pair<double, int>>{{5, 0}, {9, 1}, {7, 2}, {9, 3}, {0, 4}})
        list.keepBest(s, k);
    std::vector<std::pair<double, int>> got;
    for (const auto& e : list.entries()) got.push_back({e.value, e.index});
    EXPECT_EQ(got, (std::vector<std::pair<double, int>>{{9, 1}, {9, 3}, {7, 2}}));

    SharpnessList flat(2, false);
    flat.keepBest(0, 0);
    // An index of -1 marks a place that was never filled, so a reader of the entries has to check
    // for it.
    EXPECT_EQ(flat.entries()[0].index, -1);
}

TEST(SharpnessList, LeastSharpKeepsTheSmallestInAscendingOrder) {
    SharpnessList list(2, true);
    // In this mode the larger values drop out: 5, then 5 9, then 2 5, and 7 finds no place.
    for (auto [s, k] : std::vector<std::pair<double, int>>{{5, 0}, {9, 1}, {2, 2}, {7, 3}})
        list.keepBest(s, k);
    EXPECT_EQ(list.entries()[0].index, 2);
    EXPECT_EQ(list.entries()[1].index, 0);
}

TEST(FrameSharpness, EqualsTheMeasureOfTheDecodedPlane) {
    const auto plane = test::skyFrame();
    // The measure is taken straight from the packed bitmap, whose rows run bottom up, and must
    // equal the one for the decoded plane at both pixel depths.
    for (int bits : {8, 24}) {
        test::VideoFrames v;
        v.bits = bits;
        v.frames = {plane};
        sources::PackedBitmap bitmap;
        bitmap.header.width = videoWidth;
        bitmap.header.height = videoHeight;
        bitmap.header.bitCount = static_cast<std::uint16_t>(bits);
        bitmap.pixels = test::bottomUp(v, 0);
        imagefiles::WorkingImage image;
        image.imageWidth = videoWidth;
        image.imageHeight = videoHeight;
        image.planeRed.resize(plane.size());
        ASSERT_TRUE(capture::storeAviFrame(
            image, {videoWidth, videoHeight, bits, bitmap.pixels, bitmap.stride()}));
        EXPECT_DOUBLE_EQ(frameSharpness(bitmap), capture::focusValue(image)) << bits;
        // Without this check, two zeros would also pass as equal.
        EXPECT_GT(frameSharpness(bitmap), 0);
    }
}

TEST(NumberedName, TheNumberGoesBeforeEveryDotOfTheFileName) {
    EXPECT_EQ(numberedName("/d/m42.fit", "(00)"), "/d/m42(00).fit");
    // Dots in the folder name, as in d.x, stay untouched; only those after the last slash get the
    // number.
    EXPECT_EQ(numberedName("/d.x/a.b.fit", "(01_140)"), "/d.x/a(01_140).b(01_140).fit");
}

class FindSharpest : public ::testing::Test {
  protected:
    CombineContext context() {
        CombineContext c{host, image, alignment, pointer};
        c.imageDirectory = dir.dir();
        return c;
    }
    // Frames of the base field blurred 3, 0, 2, 1 times ... by position.
    test::VideoFrames blurs(const std::vector<int>& times) {
        test::VideoFrames v;
        for (int t : times) v.frames.push_back(blurred(base, t));
        return v;
    }
    std::vector<std::int32_t> readPlane(const std::string& path) {
        imagefiles::WorkingImage read;
        // EXPECT is used because the ASSERT macros of GoogleTest return without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(imagefiles::loadFitsImage(read, path, host, host)) << path;
        return read.planeRed;
    }

    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image;
    AlignmentSettings alignment;
    PointerState pointer;
    std::vector<std::int32_t> base = test::skyFrame();
};

TEST_F(FindSharpest, VideoFramesAreRankedAndTheBlurredOnesComeLast) {
    const std::string path = dir.file("v.avi");
    ASSERT_TRUE(test::writeVideo(path, blurs({3, 3, 0, 2, 1, 3, 3})));
    host.answerOpenFile(std::vector<std::string>{path});
    host.answerDialog<AviFramesDialog>([](AviFramesDialog& d) {
        d.firstFrame = 1;
        return true;
    });
    host.answerDialog<SharpestFramesDialog>([](SharpestFramesDialog& d) {
        EXPECT_TRUE(d.showChoices);
        d.count = 3;
        return true;
    });
    host.answerSaveFile(dir.file("best.fit"));
    auto c = context();
    const SharpestOutcome outcome = FindSharpestAvi(c);
    // The range starts at frame 1, so 6 of the 7 frames are measured and position p is frame p +
    // 1. Blur 0, 1 and 2 are at positions 1, 3 and 2, so the saved names carry the rank and then
    // the file's frame number: 00_2, 01_4, 02_3.
    EXPECT_EQ(outcome.measured, 6);
    EXPECT_EQ(outcome.written, 3);
    // Positions 1, 2, 3 of the range are frames 2, 4, 3 of the file.
    EXPECT_EQ(readPlane(dir.file("best(00_2).fit")), blurred(base, 0));
    EXPECT_EQ(readPlane(dir.file("best(01_4).fit")), blurred(base, 1));
    EXPECT_EQ(readPlane(dir.file("best(02_3).fit")), blurred(base, 2));
    EXPECT_EQ(image.planeRed, blurred(base, 0));  // the sharpest stays in the image
    EXPECT_EQ(host.fileDialogs[1].title, "Save sharpest 3 frames to FITS");
    EXPECT_EQ(host.logLines[0], "Process AVI for sharpest: " + path);
}

TEST_F(FindSharpest, LeastSharpFramesGoIntoANewAviFileThatFfmpegReads) {
    const std::string path = dir.file("v.avi");
    ASSERT_TRUE(test::writeVideo(path, blurs({0, 3, 1, 2})));
    host.answerOpenFile(std::vector<std::string>{path});
    // Cancelling the choice of frames does not stop the search: it still reaches the last frame of
    // the video, which is one of the two expected below.
    host.answerDialog<AviFramesDialog>([](AviFramesDialog&) { return false; });
    host.answerDialog<SharpestFramesDialog>([](SharpestFramesDialog& d) {
        d.count = 2;
        d.leastSharp = true;
        d.toAvi = true;
        return true;
    });
    const std::string out = dir.file("soft.avi");
    host.answerSaveFile(out);
    auto c = context();
    FindSharpestAvi(c);
    EXPECT_TRUE(host.logged("Sharpest frames written to " + out));
    // The least sharp is written last: blur 2 first, then blur 3.
    sources::VideoStreamPtr stream = sources::OpenVideoStream(out);
    ASSERT_TRUE(stream);
    EXPECT_EQ(sources::StreamLength(*stream), 2);
    const sources::AviStreamHeader header = sources::StreamInfo(*stream);
    EXPECT_EQ(header.rate / header.scale, 2u);
    sources::FrameReaderPtr reader = sources::OpenFrameReader(*stream);
    // The ranking has blur 3 first, and the file holds it in reverse, so that playing it ends on
    // the least sharp frame.
    test::VideoFrames expected = blurs({2, 3});
    for (int f = 0; f < 2; ++f) {
        const sources::PackedBitmap* frame = sources::ReadFrame(*reader, f);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixels, test::bottomUp(expected, f)) << f;
    }
}

TEST_F(FindSharpest, FitsSeriesKeepsTheSharpestUnderNumberedNamesAndReplacesNothing) {
    std::vector<std::string> paths;
    // The blur count is part of the name, so s0 is the sharpest although it is selected second.
    for (int t : {2, 0, 1}) {
        paths.push_back(dir.file("s" + std::to_string(t) + ".fit"));
        test::writeFits(test::monoImage(blurred(base, t), videoWidth, videoHeight), paths.back());
    }
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the search runs. It takes the name that the second best image will want.
    std::ofstream(dir.file("s1(01).fit")) << "keep";
    host.answerOpenFile(paths);
    host.answerDialog<SharpestFramesDialog>([](SharpestFramesDialog& d) {
        EXPECT_FALSE(d.showChoices);
        d.count = 2;
        return true;
    });
    auto c = context();
    const SharpestOutcome outcome = FindSharpestFits(c);
    EXPECT_EQ(outcome.measured, 3);
    // No save dialog is answered here: each result is named after its source file with the rank
    // added.
    EXPECT_EQ(readPlane(dir.file("s0(00).fit")), blurred(base, 0));
    // Four bytes are the word written above, so the earlier file was left alone and the refusal
    // only logged.
    EXPECT_EQ(std::filesystem::file_size(dir.file("s1(01).fit")), 4u);
    EXPECT_TRUE(host.logged("Not saved, the file already exists: " + dir.file("s1(01).fit")));
    EXPECT_EQ(host.logLines[0], "Fits files scanned for sharpest:");
    EXPECT_TRUE(host.logged("Scanned " + paths[2]));
    EXPECT_EQ(host.fileDialogs[0].title, "Select images to process");
}

}  // namespace
}  // namespace nj::stacking
