/*
 * Runs the video commands end to end on small files written by the tests: the sums in their five
 * modes, the search for the brightest frame and the dark-subtracted copy. A scripted host plays
 * the user, so file choices, frame range, clicks and keys are queued first, and the command takes
 * them as it goes. Results are read from the shared working image, the returned outcome and the
 * host's logs, titles and messages. Test frames are one base picture moved by known offsets or
 * made from simple formulas, so the expected sums can be computed exactly.
 */
#include "stacking/aviprocessing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "imagefiles/fitsloader.h"
#include "stacking/avivideo.h"
#include "stacking/stackingdialogs.h"
#include "tests/sources/sertestsupport.h"
#include "tests/stacking/avitestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::stacking {
namespace {

using test::videoHeight;
using test::videoWidth;

// Fixture for the sums. The members outlive the context built from them, whose callbacks point
// back into the fixture.
class AviSum : public ::testing::Test {
  protected:
    // Call this after setting up the alignment and image; the callbacks capture this, so the
    // counters can be read once the command returns.
    CombineContext context() {
        CombineContext c{host, image, alignment, pointer};
        c.imageDirectory = dir.dir();
        c.forgetDark = [this] { ++darkForgotten; };
        // With stopAfter at 3, the first three checks answer false and the fourth answers true.
        c.stopRequested = [this] { return ++stopChecks > stopAfter; };
        return c;
    }
    // A video of the base frame moved by each offset.
    std::string video(const std::vector<std::pair<int, int>>& offsets, std::set<int> broken = {},
                      const std::string& name = "v.avi") {
        test::VideoFrames v;
        for (auto [dx, dy] : offsets) v.frames.push_back(test::shifted(base, dx, dy));
        // Indexes of frames that are written so that they cannot be decoded.
        v.broken = std::move(broken);
        const std::string path = dir.file(name);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(test::writeVideo(path, v));
        return path;
    }
    // Planes are stored row by row. The cast makes the index arithmetic unsigned and
    // pointer-sized.
    std::int32_t at(const std::vector<std::int32_t>& plane, int x, int y) const {
        return plane[static_cast<std::size_t>(y) * videoWidth + x];
    }
    // Every pixel at least margin pixels from the edges equals count * base
    // moved by (dx, dy).
    void expectAligned(int count, int margin, int dx = 0, int dy = 0) {
        const auto expected = test::shifted(base, dx, dy);
        for (int y = margin; y < videoHeight - margin; ++y)
            for (int x = margin; x < videoWidth - margin; ++x)
                ASSERT_EQ(at(image.planeRed, x, y), count * at(expected, x, y)) << x << "," << y;
    }
    // Cancelling the range dialog selects the full range, so this is the shortest way to use every
    // frame.
    void wholeRange() {
        host.answerDialog<AviFramesDialog>([](AviFramesDialog&) { return false; });
    }

    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image;
    AlignmentSettings alignment;
    PointerState pointer;
    int darkForgotten = 0;
    int stopChecks = 0;
    // So high that the tests which do not change it never see a stop.
    int stopAfter = 1 << 30;
    // Must stay above star: members are initialised in the order of declaration, and star is
    // computed from this picture.
    std::vector<std::int32_t> base = test::skyFrame();
    std::pair<int, int> star = test::brightest(base, videoWidth);
};

TEST_F(AviSum, FixedSumAddsEveryFrameOfTheRangeAsItIs) {
    const std::string path = video({{0, 0}, {3, 1}, {-2, 2}});
    // Open, range and save are queued in the order in which the command asks for them.
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    host.answerSaveFile(dir.file("sum.fit"));
    auto c = context();
    const AviOutcome outcome = ProcessAviSum(aviFixed, c);
    EXPECT_TRUE(outcome.imageChanged);
    const auto f1 = test::shifted(base, 3, 1), f2 = test::shifted(base, -2, 2);
    // No margin here: fixed mode shifts nothing, so even the border pixels must be the plain sum
    // of the three frames.
    for (std::size_t i = 0; i < base.size(); ++i)
        ASSERT_EQ(image.planeRed[i], base[i] + f1[i] + f2[i]) << i;
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"AVI file " + path, "3 of 3 frames used",
                                                       "Process AVI fixed"}));
    EXPECT_EQ(host.fileDialogs[0].title, "Select AVI file to process");
    EXPECT_EQ(host.fileDialogs[1].title, "Save image (sum of 3) to FITS");
    imagefiles::WorkingImage read;
    // Reads the saved file back, which shows that FITS output keeps the sums unchanged.
    ASSERT_TRUE(imagefiles::loadFitsImage(read, dir.file("sum.fit"), host, host));
    EXPECT_EQ(read.planeRed, image.planeRed);
    EXPECT_EQ(host.lastTitle(), "Nightjar - image capture application from Tarnhill");
    EXPECT_TRUE(std::find(host.titles.begin(), host.titles.end(),
                          "Nightjar - adding frame 2 of 3") != host.titles.end());
}

TEST_F(AviSum, AutoSumMatchesEachFrameOnTheFirstFrameOfTheRange) {
    // Frame 0 is moved by (5, 5) on purpose. If it were used as the reference, the whole sum would
    // be displaced.
    const std::string path = video({{5, 5}, {0, 0}, {2, 1}, {-1, 3}});
    host.answerOpenFile(std::vector<std::string>{path});
    // The range starts at frame 1, which becomes the reference.
    host.answerDialog<AviFramesDialog>([](AviFramesDialog& d) {
        d.firstFrame = 1;
        return true;
    });
    alignment.corrHalfWidth = 20;
    alignment.corrHalfHeight = 20;
    // The star is clicked where it stands in frame 1, which has no offset. The other frames are
    // matched to it without further clicks.
    host.queueClick(star.first, star.second);
    // Declining the save dialog must not lose the sum, which is checked in the image below.
    host.answerSaveFile(std::nullopt);
    auto c = context();
    const AviOutcome outcome = ProcessAviSum(aviAuto, c);
    EXPECT_EQ(outcome.used, 3);
    // Three frames on the base position. The margin of 6 is wider than the largest offset, 3.
    expectAligned(3, 6);
    EXPECT_TRUE(host.logged("Process AVI auto"));
}

TEST_F(AviSum, SelectiveSumAddsOnlyTheFramesTheUserKeeps) {
    const std::string path = video({{0, 0}, {2, 1}, {-1, 3}});
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    alignment.corrHalfWidth = 20;
    alignment.corrHalfHeight = 20;
    host.queueClick(star.first, star.second);
    // One key per frame, the reference included. Frame 1, moved by (2, 1), is rejected, so two
    // frames remain.
    host.queueKey(host::PointerAnswer::accept);
    host.queueKey(host::PointerAnswer::reject);
    host.queueKey(host::PointerAnswer::accept);
    host.answerSaveFile(std::nullopt);
    auto c = context();
    const AviOutcome outcome = ProcessAviSum(aviSelective, c);
    EXPECT_EQ(outcome.used, 2);
    expectAligned(2, 6);
    // The title counts the frames that were added, not those in the range.
    EXPECT_EQ(host.fileDialogs[1].title, "Save image (sum of 2) to FITS");
    EXPECT_TRUE(host.logged("Process AVI selective auto"));
}

TEST_F(AviSum, ManualSumBringsTheClickedStarsOntoTheirMeanPosition) {
    const std::vector<std::pair<int, int>> offsets{{0, 0}, {2, 2}, {4, -2}};
    const std::string path = video(offsets);
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    // Each click follows the star to its place in that frame, so the clicks differ by exactly the
    // offsets.
    for (auto [dx, dy] : offsets) host.queueClick(star.first + dx, star.second + dy);
    host.answerSaveFile(std::nullopt);
    auto c = context();
    ProcessAviSum(aviManual, c);
    // Mean of the clicks: the star moved right by 2, down by 0.
    expectAligned(3, 7, 2, 0);
    EXPECT_TRUE(host.logged("Process AVI manual"));
}

TEST_F(AviSum, DriftSumSpreadsTheShiftOverTheRange) {
    std::vector<std::pair<int, int>> offsets;
    // Ten pixels over ten steps is one whole pixel per frame, so the interpolated shifts need no
    // rounding.
    for (int t = 0; t < 11; ++t) offsets.push_back({t, 0});  // 10 pixels right by the last
    const std::string path = video(offsets);
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    // Two clicks are enough: the star in the first frame and in the last. The frames between get
    // their share of the distance.
    host.queueClick(star.first, star.second);
    host.queueClick(star.first + 10, star.second);
    host.answerSaveFile(std::nullopt);
    auto c = context();
    ProcessAviSum(aviDrift, c);
    // Shifts +5 .. -5: every frame lands on the middle frame's place.
    expectAligned(11, 11, 5, 0);
    EXPECT_EQ(host.fileDialogs[1].title, "Save image (sum of 11) to FITS");
    EXPECT_TRUE(host.logged("Process AVI drift"));
}

TEST_F(AviSum, ManualModeOverFiftyFramesOffersAutomaticAlignment) {
    // One count on each side of the limit: 50 must still be aligned by hand, 51 brings the
    // question.
    for (int frames : {50, 51}) {
        // A new host for each round, since the messages and click waits of the first would spoil
        // the checks of the second.
        nj::test::TestHost own;
        const std::string path =
            video(std::vector<std::pair<int, int>>(frames, {0, 0}), {}, std::to_string(frames));
        own.answerOpenFile(std::vector<std::string>{path});
        own.answerDialog<AviFramesDialog>([](AviFramesDialog&) { return false; });
        // Cancel is the answer that switches to automatic alignment, as the wait modes checked
        // below show.
        own.answerMessage(host::MessageResult::Cancel);  // only asked over 50
        CombineContext c{own, image, alignment, pointer};
        ProcessAviSum(aviManual, c);
        // The test for an empty list must come first, because with 50 frames there may be no
        // message to look at.
        const bool asked =
            !own.messages.empty() && own.messages[0].find("There are 51 frames to align") == 0;
        EXPECT_EQ(asked, frames == 51) << frames;
        // Switched to auto, the first wait is for the alignment area.
        ASSERT_FALSE(own.clickWaits.empty());
        EXPECT_EQ(own.clickWaits[0].mode,
                  frames == 51 ? host::modeAlignmentRegion : host::modePickFeature);
    }
}

TEST_F(AviSum, AFrameThatCannotBeDecodedIsLoggedOnceAndPassedOver) {
    // Flat 8 x 8 blocks, which JPEG keeps exactly, in a pattern that
    // matches only at no shift.
    std::vector<std::int32_t> blocks(base.size());
    // Values depend on the block column and row. Column 1, row 0 gives 20 + 10 * 1 = 30, while
    // column 1, row 1 gives 20 + 10 * (5 % 7) = 70. The remainder keeps them between 20 and 80.
    for (int y = 0; y < videoHeight; ++y)
        for (int x = 0; x < videoWidth; ++x)
            blocks[static_cast<std::size_t>(y) * videoWidth + x] =
                20 + 10 * ((x / 8 + 3 * (y / 8) + (x / 8) * (y / 8)) % 7);
    test::VideoFrames v;
    v.frames.assign(4, blocks);
    // Index 2 is the third of the four frames, so three can be used.
    v.broken = {2};
    const std::string path = dir.file("broken.avi");
    ASSERT_TRUE(test::writeVideo(path, v));
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    alignment.corrHalfWidth = 20;
    alignment.corrHalfHeight = 20;
    host.queueClick(48, 36);
    host.answerSaveFile(std::nullopt);
    auto c = context();
    // Registered and summed: frame 2 is met twice but reported once.
    const AviOutcome outcome = ProcessAviSum(aviAuto, c);
    EXPECT_EQ(outcome.used, 3);
    // All frames are alike and need no shift, so the sum must be exact up to the border. A frame
    // counted twice in place of the broken one is caught by the check of outcome.used.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(image.planeRed[i], 3 * blocks[i]) << i;
    // Counted rather than searched for, because a second report would otherwise pass unnoticed.
    EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(),
                         "Frame 2 of the video file could not be read; it is passed over"),
              1);
    EXPECT_TRUE(host.logged("3 of 4 frames used"));
}

TEST_F(AviSum, RangeEntriesAreTakenOnlyWhenTheyMakeSense) {
    struct Case {
        std::int64_t first, last, wantFirst, wantCount;
    };
    // A range that ends before it starts is dropped whole: 10..5 gives all 20 frames. A single bad
    // end is replaced alone: 0..25 ends at 19, and -2..6 starts at 0 and has 7 frames. Both ends
    // count, so 3..8 is 8 - 3 + 1 = 6.
    for (const Case& k : {Case{10, 5, 0, 20}, Case{3, 8, 3, 6}, Case{0, 25, 0, 20},
                          Case{4, 19, 4, 16}, Case{-2, 6, 0, 7}}) {
        host.answerDialog<AviFramesDialog>([k](AviFramesDialog& d) {
            // The dialog opens with the full range, numbered from 0, so the last of 20 frames is
            // 19.
            EXPECT_EQ(d.firstFrame, 0);
            EXPECT_EQ(d.lastFrame, 19);
            d.firstFrame = k.first;
            d.lastFrame = k.last;
            return true;
        });
        const FrameRange range = ChooseFrameRange(20, host);
        EXPECT_EQ(range.firstFrame, k.wantFirst) << k.first << ".." << k.last;
        EXPECT_EQ(range.frameCount, k.wantCount) << k.first << ".." << k.last;
    }
}

TEST_F(AviSum, OnlyTheFirstThousandFramesOfALongRangeAreSummed) {
    test::VideoFrames v;
    // Frames of 8 x 4 = 32 pixels keep a file of 1200 frames small.
    v.width = 8;
    v.height = 4;
    for (int f = 0; f < 1200; ++f) v.frames.push_back(std::vector<std::int32_t>(32, f % 7));
    const std::string path = dir.file("long.avi");
    ASSERT_TRUE(test::writeVideo(path, v));
    host.answerOpenFile(std::vector<std::string>{path});
    host.answerDialog<AviFramesDialog>([](AviFramesDialog& d) {
        // Frames 100 to 1199 are 1100 in number, so the limit cuts off the last hundred.
        d.firstFrame = 100;
        return true;
    });
    host.answerSaveFile(std::nullopt);
    auto c = context();
    ProcessAviSum(aviFixed, c);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"More than 1000 frames - only first 1000 used"});
    int expected = 0;
    // Gives 3002: 142 full cycles of 0 to 6 add 2982, and the six frames left over add 2 + 3 + 4 +
    // 5 + 6 + 0 = 20. Starting at frame 0 instead would give 2997, so a wrong start shows.
    for (int f = 100; f < 1100; ++f) expected += f % 7;
    EXPECT_EQ(image.planeRed, std::vector<std::int32_t>(32, expected));
}

TEST_F(AviSum, EscapeStopsTheSumAndNothingIsOffered) {
    const std::string path = video(std::vector<std::pair<int, int>>(6, {0, 0}));
    host.answerOpenFile(std::vector<std::string>{path});
    // No save answer is queued after this, because a stopped sum must not ask for a file name.
    wholeRange();
    stopAfter = 3;  // Escape arrives while the fourth frame is due
    auto c = context();
    const AviOutcome outcome = ProcessAviSum(aviFixed, c);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.used, 3);
    // Three frames were already added, but the partial sum must not be reported as a new image.
    EXPECT_FALSE(outcome.imageChanged);
    EXPECT_TRUE(host.logged("Stopped by Escape"));
    // The progress title has to be replaced by the normal one on this early way out as well.
    EXPECT_EQ(host.lastTitle(), "Nightjar - image capture application from Tarnhill");
}

TEST_F(AviSum, TheSumIsNeverWrittenOverAFileThatIsThere) {
    const std::string path = video({{0, 0}, {0, 0}});
    const std::string existing = dir.file("keep.fit");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command sees it.
    std::ofstream(existing) << "precious";
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    // The user names the existing file in the save dialog; the command itself must refuse it.
    host.answerSaveFile(existing);
    auto c = context();
    ProcessAviSum(aviFixed, c);
    std::ifstream in(existing);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");
    EXPECT_TRUE(host.logged("Not saved, the file already exists: " + existing));
}

TEST_F(AviSum, TheSameCommandsSumTheFramesOfASerFileInColour) {
    // Three RGB frames; red, green and blue take different values.
    nj::test::SerContent content;
    content.colourId = 100;
    content.width = 6;
    content.height = 4;
    for (int f = 1; f <= 3; ++f) {
        std::vector<std::uint16_t> values;
        for (int i = 0; i < 24; ++i)
            for (int c = 0; c < 3; ++c)
                values.push_back(static_cast<std::uint16_t>(f * (c + 1) + i));
        content.frames.push_back(values);
    }
    const std::string path = dir.file("planet.ser");
    nj::test::writeSer(path, content);
    // Set before the command runs so that the three channels are summed into separate planes.
    image.colourImages = true;
    host.answerOpenFile(std::vector<std::string>{path});
    wholeRange();
    host.answerSaveFile(std::nullopt);
    auto c = context();
    const AviOutcome outcome = ProcessAviSum(aviFixed, c);
    EXPECT_EQ(outcome.used, 3);
    for (int i = 0; i < 24; ++i) {
        // Frames 1..3 add 6 (c + 1) + 3 i to channel c.
        EXPECT_EQ(image.planeRed[i], 6 * 1 + 3 * i) << i;
        EXPECT_EQ(image.planeGreen[i], 6 * 2 + 3 * i) << i;
        EXPECT_EQ(image.planeBlue[i], 6 * 3 + 3 * i) << i;
    }
}

TEST_F(AviSum, AFileThatIsNoVideoIsRefused) {
    const std::string path = dir.file("not.avi");
    // Starts with the right four letters but has no valid structure after them, so a check of the
    // beginning alone would not refuse it.
    std::ofstream(path) << "RIFF but nothing else";
    host.answerOpenFile(std::vector<std::string>{path});
    // Neither a range nor a save answer is queued: the command must end with the message.
    auto c = context();
    ProcessAviSum(aviFixed, c);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Unable to open the AVI file"});
}

TEST_F(AviSum, FindPeakOffersTheBrightestFrameOfTheRange) {
    std::vector<std::vector<std::int32_t>> frames;
    test::VideoFrames v;
    // Frame 2 is the brightest of the file at 120, but it lies before the chosen range, which
    // starts at 5. Within the range frame 7 wins with 90.
    for (int f = 0; f < 10; ++f)
        v.frames.push_back(std::vector<std::int32_t>(base.size(), f == 7 ? 90 : f == 2 ? 120 : 40));
    const std::string path = dir.file("peak.avi");
    ASSERT_TRUE(test::writeVideo(path, v));
    host.answerOpenFile(std::vector<std::string>{path});
    host.answerDialog<AviFramesDialog>([](AviFramesDialog& d) {
        d.firstFrame = 5;
        return true;
    });
    host.answerSaveFile(std::nullopt);
    auto c = context();
    FindPeakFrame(c);
    // The number counts from the start of the file, not from the start of the range, which would
    // give 2.
    EXPECT_EQ(host.fileDialogs[1].title, "Save brightest frame 7 to FITS");
    EXPECT_EQ(image.planeRed, std::vector<std::int32_t>(base.size(), 90));
    EXPECT_EQ(host.logLines[0], "Process AVI peak: " + path);
    EXPECT_TRUE(image.meta.imageValid);
}

}  // namespace
}  // namespace nj::stacking

namespace nj::stacking {
namespace {

// Frames of a file decoded by the ffmpeg program, top row first: the red
// byte of each pixel (the copy of a monochrome frame has three equal bytes).
std::vector<std::uint8_t> ffmpegGrey(const std::string& path) {
    // Asks an independent decoder, so an error shared by the project's own reader and writer
    // cannot hide. Returns an empty vector if the program cannot be started, which the caller's
    // size check catches.
    std::vector<std::uint8_t> out;
    const std::string command =
        "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::uint8_t buffer[4096];
        std::size_t n;
        // fread returns 0 at the end of the pipe; shorter blocks before that are appended with
        // their true length.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(pipe);
    }
    std::vector<std::uint8_t> red;
    // rgb24 has three bytes per pixel, so every third byte from 0 on is a red one.
    for (std::size_t i = 0; i < out.size(); i += 3) red.push_back(out[i]);
    return red;
}

// Fixture for the dark-subtracted copies. Its context sets no stop or dark callbacks.
class AviDark : public ::testing::Test {
  protected:
    CombineContext context() {
        CombineContext c{host, image, alignment, pointer};
        c.imageDirectory = dir.dir();
        return c;
    }
    std::string video(const std::string& name, int bits) {
        test::VideoFrames v;
        v.bits = bits;
        // The picture moves one pixel right per frame, so frames written in the wrong order or
        // repeated would be noticed.
        for (int f = 0; f < 3; ++f) v.frames.push_back(test::shifted(base, f, 0));
        const std::string path = dir.file(name);
        EXPECT_TRUE(test::writeVideo(path, v));
        return path;
    }

    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image;
    AlignmentSettings alignment;
    PointerState pointer;
    std::vector<std::int32_t> base = test::skyFrame();
    // A flat dark of 9 per pixel, sized from base, which therefore has to be declared first.
    std::vector<std::int32_t> dark = std::vector<std::int32_t>(base.size(), 9);
    DarkFrameSize darkSize{videoWidth, videoHeight, false};
};

TEST_F(AviDark, TheCopyHoldsEachFrameLessTheDarkAndFfmpegReadsIt) {
    // Covers both frame layouts. The bit count goes into the file name, so the second round does
    // not meet the copy of the first.
    for (int bits : {8, 24}) {
        const std::string path = video("m42." + std::to_string(bits) + ".avi", bits);
        host.answerOpenFile(std::vector<std::string>{path});
        image.darkRed = dark;
        auto c = context();
        const AviOutcome outcome = DarkSubtractAvi(c, darkSize);
        EXPECT_EQ(outcome.used, 3);
        // The name has two dots, and _dark is put before each: m42.8.avi becomes
        // m42_dark.8_dark.avi.
        const std::string copy = dir.file("m42_dark." + std::to_string(bits) + "_dark.avi");
        EXPECT_TRUE(host.logged("Dark-subtracted copy written to " + copy)) << bits;
        const std::vector<std::uint8_t> grey = ffmpegGrey(copy);
        // Checked before the loop, because a short or empty decode would make the indexes below
        // run past the end.
        ASSERT_EQ(grey.size(), 3 * base.size()) << bits;
        for (int f = 0; f < 3; ++f) {
            const auto frame = test::shifted(base, f, 0);
            for (std::size_t i = 0; i < base.size(); ++i) {
                // 24-bit frames: the grey of the three bytes v, v / 2, v / 4.
                const int v = bits == 8 ? frame[i] : (frame[i] + frame[i] / 2 + frame[i] / 4) / 3;
                // Pixels darker than the dark stop at 0 instead of wrapping: 5 - 9 gives 0. In the
                // 24-bit case a value of 100 gives (100 + 50 + 25) / 3 = 58, and 49 after
                // subtraction.
                ASSERT_EQ(grey[f * base.size() + i], std::max(v - 9, 0)) << bits << " " << f;
            }
        }
    }
}

TEST_F(AviDark, AnExistingCopyIsNotReplaced) {
    const std::string path = video("a.avi", 8);
    std::ofstream(dir.file("a_dark.avi")) << "keep";
    host.answerOpenFile(std::vector<std::string>{path});
    image.darkRed = dark;
    auto c = context();
    DarkSubtractAvi(c, darkSize);
    // Still the four bytes of "keep", so the file was neither replaced nor emptied.
    EXPECT_EQ(std::filesystem::file_size(dir.file("a_dark.avi")), 4u);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.logged("Dark-subtracted copy not written: " + dir.file("a_dark.avi")));
}

TEST_F(AviDark, ADarkOfAnotherSizeLeavesNoCopy) {
    const std::string path = video("b.avi", 8);
    host.answerOpenFile(std::vector<std::string>{path});
    // The dark has 10 x 10 = 100 pixels, which agrees with the size passed below but not with the
    // video.
    image.darkRed = std::vector<std::int32_t>(100, 1);
    auto c = context();
    DarkSubtractAvi(c, {10, 10, false});
    EXPECT_EQ(host.messages, std::vector<std::string>{
                                 "The dimensions of the video frames do not match the dimensions "
                                 "of the dark image"});
    // The refusal must not leave a started copy behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("b_dark.avi")));
}

// Dots are handled only after the last slash, so /my.dir keeps its name while a.b.avi gets _dark
// twice.
TEST(DarkCopyName, EveryDotOfTheFileNameButNoneOfTheFolder) {
    EXPECT_EQ(darkCopyName("/x/m42.avi"), "/x/m42_dark.avi");
    EXPECT_EQ(darkCopyName("/x/a.b.avi"), "/x/a_dark.b_dark.avi");
    EXPECT_EQ(darkCopyName("/my.dir/m42.avi"), "/my.dir/m42_dark.avi");
}

}  // namespace
}  // namespace nj::stacking
