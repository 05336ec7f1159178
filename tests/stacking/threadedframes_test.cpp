// Video frames summed on worker threads against the same frames summed one
// after another on the window thread, on random frames.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <tuple>

#include "stacking/aviprocessing.h"
#include "stacking/avivideo.h"
#include "stacking/frameadd.h"
#include "stacking/framesum.h"
#include "stacking/sharpness.h"
#include "stacking/stackingdialogs.h"
#include "tests/sources/sertestsupport.h"
#include "tests/stacking/avitestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::stacking {
namespace {

using test::videoHeight;
using test::videoWidth;

// One random video: its name becomes part of the test name, and the number of broken frames is
// taken off the expected count of used frames.
struct VideoCase {
    const char* name;
    int frames;
    int bits;
    std::set<int> broken;  // frames no decoder takes (the file is MJPEG then)
};

// The expected counts of used frames are 45, 40 and 50 - 3 = 47. The broken frames lie near the
// start, in the middle and just before the end.
const VideoCase videoCases[] = {
    {"GreyFrames", 45, 8, {}},
    {"ColourFrames", 40, 24, {}},
    {"MjpegWithBrokenFrames", 50, 8, {3, 17, 48}},
};

test::VideoFrames randomVideo(const VideoCase& c) {
    // A fixed seed per frame count makes a case repeatable. Another standard library may draw
    // other values, which does no harm because the runs compared read the same file.
    std::mt19937 random(77 + c.frames);
    std::uniform_int_distribution<int> value(0, 255);
    test::VideoFrames v;
    v.bits = c.bits;
    v.broken = c.broken;
    for (int f = 0; f < c.frames; ++f) {
        // One value per pixel, in the 24-bit case too.
        std::vector<std::int32_t> frame(static_cast<std::size_t>(videoWidth) * videoHeight);
        for (std::int32_t& p : frame) p = value(random);
        v.frames.push_back(std::move(frame));
    }
    return v;
}

// What a run leaves behind. The log is copied out because the host that collected it ends with the
// run.
struct SumRun {
    AviOutcome outcome;
    imagefiles::WorkingImage image;
    std::vector<std::string> logLines;
};

// Runs the same video through the tool with different worker counts; a count of 1 gives the result
// that the others must equal exactly.
class ThreadedFrames : public ::testing::TestWithParam<VideoCase> {
  protected:
    // Host, settings and image are made afresh on each call, so nothing carries over from one
    // worker count to the next. The context works on run.image, which is why the sum can be
    // returned after the context is gone.
    SumRun sum(const std::string& path, bool colour, int workers) {
        SumRun run;
        nj::test::TestHost host;
        AlignmentSettings alignment;
        PointerState pointer;
        // Set before the tool runs, since it decides whether one plane or three are summed.
        run.image.colourImages = colour;
        CombineContext context{host, run.image, alignment, pointer};
        context.workers = workers;
        host.answerOpenFile(std::vector<std::string>{path});
        host.answerDialog<AviFramesDialog>([](AviFramesDialog&) { return false; });
        host.answerSaveFile(std::nullopt);
        run.outcome = ProcessAviSum(aviFixed, context);
        run.logLines = host.logLines;
        return run;
    }
    nj::test::TempDir dir;
};

TEST_P(ThreadedFrames, FixedSumGivesWhatOneFrameAfterAnotherGives) {
    const VideoCase& c = GetParam();
    const std::string path = dir.file("random.avi");
    ASSERT_TRUE(test::writeVideo(path, randomVideo(c)));
    const bool colour = c.bits == 24;
    const SumRun single = sum(path, colour, 1);
    // Guards the comparisons below: two runs that both did nothing would also have equal planes.
    ASSERT_TRUE(single.outcome.imageChanged);
    EXPECT_EQ(single.outcome.used, c.frames - static_cast<int>(c.broken.size()));
    // 0: as many as the machine has, the program's own choice.
    for (int workers : {0, 2, 5}) {
        const SumRun threaded = sum(path, colour, workers);
        ASSERT_TRUE(threaded.outcome.imageChanged) << workers;
        EXPECT_EQ(threaded.outcome.used, single.outcome.used) << workers;
        // Integer sums do not depend on the order of adding, so the planes must agree exactly,
        // without a tolerance.
        for (int ch = 0; ch < (colour ? 3 : 1); ++ch)
            EXPECT_EQ(threaded.image.plane(ch), single.image.plane(ch)) << workers << " " << ch;
        // Equal logs mean that neither the worker count nor the order in which workers finish may
        // show in the messages, including those about broken frames.
        EXPECT_EQ(threaded.logLines, single.logLines) << workers;
    }
}

// Uses the parameterized fixture through TEST_F, so it runs once and must not call GetParam, which
// has no value here.
TEST_F(ThreadedFrames, SixteenBitColourSerSumsAndItsTimeAreThoseOfOneThread) {
    nj::test::SerContent content;
    content.colourId = 100;  // RGB
    // Both sides are odd, so neither rows nor pixels divide evenly among an even number of
    // workers.
    content.width = 21;
    content.height = 13;
    content.depth = 16;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(0, 65535);
    for (int f = 0; f < 40; ++f) {
        std::vector<std::uint16_t> frame(static_cast<std::size_t>(3) * 21 * 13);
        // Forty frames of at most 65535 add up to 2621400 at most, which fits a 32-bit sum.
        for (std::uint16_t& v : frame) v = static_cast<std::uint16_t>(value(random));
        content.frames.push_back(std::move(frame));
        // 400000 ticks are 40 ms, so the stamps differ from frame to frame.
        content.times.push_back(638000000000000000LL + 400000LL * f);
    }
    const std::string path = dir.file("deep.ser");
    nj::test::writeSer(path, content);
    const SumRun single = sum(path, true, 1);
    ASSERT_TRUE(single.outcome.imageChanged);
    for (int workers : {0, 3}) {
        const SumRun threaded = sum(path, true, workers);
        ASSERT_TRUE(threaded.outcome.imageChanged);
        EXPECT_EQ(threaded.outcome.used, single.outcome.used);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(threaded.image.plane(ch), single.image.plane(ch)) << workers << " " << ch;
        // The time must not depend on which worker finishes first.
        EXPECT_EQ(threaded.image.meta.imageTime, single.image.meta.imageTime);
        EXPECT_EQ(threaded.image.meta.imageMillis, single.image.meta.imageMillis);
        EXPECT_EQ(threaded.logLines, single.logLines);
    }
}

// The sharpest frames, measured on workers: the same ranking, the same
// copy, the same log.
TEST_P(ThreadedFrames, SharpestFramesAreThoseOfOneThread) {
    const VideoCase& c = GetParam();
    const std::string path = dir.file("random.avi");
    ASSERT_TRUE(test::writeVideo(path, randomVideo(c)));
    // One complete run, returned as measured count, written count, bytes of the copy and log, so
    // that two runs can be compared with a single ==.
    auto sharpest = [&](int workers, const std::string& out) {
        nj::test::TestHost host;
        imagefiles::WorkingImage image;
        AlignmentSettings alignment;
        PointerState pointer;
        CombineContext context{host, image, alignment, pointer};
        context.workers = workers;
        host.answerOpenFile(std::vector<std::string>{path});
        host.answerDialog<AviFramesDialog>([](AviFramesDialog&) { return false; });
        host.answerDialog<SharpestFramesDialog>([](SharpestFramesDialog& d) {
            // Seven is fewer than the frames in each case, so the ranking decides what is copied.
            d.count = 7;
            d.toAvi = true;
            return true;
        });
        host.answerSaveFile(out);
        const SharpestOutcome outcome = FindSharpestAvi(context);
        // The copy is read after the tool has returned and as raw bytes, so frame order and
        // headers are compared along with the pixels.
        std::ifstream in(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> lines = host.logLines;
        // The copies have different names, so this line would differ between runs. It has to be
        // the last one logged, and there must be at least one.
        lines.pop_back();  // names the copy
        return std::make_tuple(outcome.measured, outcome.written, bytes, lines);
    };
    const auto single = sharpest(1, dir.file("one.avi"));
    EXPECT_EQ(std::get<0>(single), c.frames - static_cast<int>(c.broken.size()));
    // A copy that could not be read gives an empty string, and two of those would compare equal.
    EXPECT_FALSE(std::get<2>(single).empty());
    for (int workers : {0, 4}) {
        // Each worker count writes to a name of its own, so no run meets a copy that is already
        // there.
        const auto threaded =
            sharpest(workers, dir.file("many" + std::to_string(workers) + ".avi"));
        EXPECT_EQ(threaded, single) << workers;
    }
}

// The case names replace the numeric suffixes of the tests. GoogleTest wants them unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Videos, ThreadedFrames, ::testing::ValuesIn(videoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shifted frames: the workers' sums against frames added one by one.
TEST(FrameSum, ShiftedFramesMatchFramesAddedInOrder) {
    // Declared before the video, so the directory outlives the reader that has a file in it open.
    nj::test::TempDir dir;
    const VideoCase c{"", 37, 8, {}};
    const std::string path = dir.file("shifted.avi");
    ASSERT_TRUE(test::writeVideo(path, randomVideo(c)));
    std::mt19937 random(5);
    std::uniform_int_distribution<int> shift(-7, 7);
    // Every fifth frame, starting with index 4, is marked as left out.
    std::vector<Registration> registrations;
    for (int i = 0; i < c.frames; ++i)
        registrations.push_back({i % 5 != 4, shift(random), i == 9 ? videoHeight : shift(random)});
    const std::size_t pixels = static_cast<std::size_t>(videoWidth) * videoHeight;

    nj::test::TestHost host;
    AviVideo video(host);
    ASSERT_TRUE(video.open(path));
    imagefiles::Plane expected(pixels, 0);
    // Grey frames use the first plane; the colour entries stay null, matching the false passed for
    // colour below.
    imagefiles::Plane* const expectedSums[3] = {&expected, nullptr, nullptr};
    for (int i = 0; i < c.frames; ++i) {
        const Registration& r = registrations[i];
        // The loop has to leave these out itself, as the workers do by the same flag.
        if (!r.included) continue;
        ASSERT_TRUE(addFrameShifted(*video.read(i), expectedSums, false, videoWidth, videoHeight,
                                    r.shiftX, r.shiftY));
    }
    FrameSumJob job;
    job.path = path;
    // The job holds a pointer, so the vector must live and stay unchanged until the workers are
    // done.
    job.registrations = &registrations;
    job.width = videoWidth;
    job.height = videoHeight;
    for (int workers : {1, 3, 8}) {
        // Frames are added to what the plane already holds, so each worker count starts from
        // zeros.
        imagefiles::Plane sum(pixels, 0);
        imagefiles::Plane* const sums[3] = {&sum, nullptr, nullptr};
        int calls = 0;
        // The callback returns true each time, which lets the work go on; the plain counter needs
        // the calls not to overlap.
        const FrameSumResult result = addFramesOnWorkers(
            job, sums, [&calls](int, int) { return ++calls > 0; }, workers);
        EXPECT_FALSE(result.stopped);
        EXPECT_TRUE(result.failed.empty());
        // Of 37 frames, 37 / 5 = 7 are left out (4, 9 and so on up to 34), which leaves 30.
        EXPECT_EQ(result.added, c.frames - c.frames / 5);
        EXPECT_EQ(sum, expected) << workers;
        EXPECT_GT(calls, 0);
    }
}

TEST(FrameSum, EscapeStopsTheWorkers) {
    nj::test::TempDir dir;
    const VideoCase c{"", 40, 8, {}};
    const std::string path = dir.file("stop.avi");
    ASSERT_TRUE(test::writeVideo(path, randomVideo(c)));
    std::vector<Registration> registrations(40, Registration{true, 0, 0});
    FrameSumJob job;
    job.path = path;
    job.registrations = &registrations;
    job.width = videoWidth;
    job.height = videoHeight;
    imagefiles::Plane sum(static_cast<std::size_t>(videoWidth) * videoHeight, 0);
    imagefiles::Plane* const sums[3] = {&sum, nullptr, nullptr};
    // The callback asks to stop at its first call.
    const FrameSumResult result = addFramesOnWorkers(
        job, sums, [](int, int) { return false; }, 4);
    EXPECT_TRUE(result.stopped);
    // How many frames were added before the stop depends on timing, so just the upper bound is
    // checked and the sum is not looked at.
    EXPECT_LE(result.added, 40);
}

}  // namespace
}  // namespace nj::stacking
