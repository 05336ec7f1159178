// Whole capture sequences on virtual time over real sources: the sky
// simulator's recording through capture method 2, and a camera that is
// unplugged or sends only broken frames.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/avicapture.h"
#include "capture/capturesequence.h"
#include "capture/imageops.h"
#include "sources/avifilereader.h"
#include "sources/simulatorsource.h"
#include "sources/v4l2fakeio.h"
#include "sources/v4l2source.h"
#include "tests/support/capturetimer.h"
#include "tests/support/quiethooks.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;
using namespace nj::common;

using test::TestHost;

class ForwardingHooks : public test::QuietHooks {
  public:
    ForwardingHooks(TestHost& host, WorkingImage& image, sources::FrameSource& source)
        : QuietHooks(source), host_(host), image_(image) {}
    std::vector<std::string> saved;
    Plane planeAtSave;

    std::optional<capture::SaveFailure> saveImage(const std::string& path) override {
        saved.push_back(path);
        planeAtSave = image_.planeRed;
        planesSaved.push_back(image_.planeRed);
        return std::nullopt;
    }
    bool openAviOutput(const std::string& path) override { return avi.open(host_, path, image_); }
    void appendAviImage() override { avi.append(image_); }
    void closeAviOutput() override { avi.close(); }
    bool loadBrightestAviFrame(const std::string& path) override {
        return capture::loadBrightestAviFrame(host_, path, image_);
    }

    void sourceLost() override {
        ++lost;
        source().disconnect();
    }

    SequenceAviOutput avi;
    int lost = 0;
    std::vector<Plane> planesSaved;

  private:
    TestHost& host_;
    WorkingImage& image_;
};

// ffmpeg's own decoding of the recording, frame by frame, top row first.
std::vector<std::vector<std::uint8_t>> decodeWithFfmpeg(const std::string& path, int frameBytes) {
    std::vector<std::vector<std::uint8_t>> frames;
    FILE* pipe =
        popen(("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 -").c_str(), "r");
    if (!pipe) return frames;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(frameBytes));
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) frames.push_back(frame);
    pclose(pipe);
    return frames;
}

// A whole capture sequence on virtual time over a connected source: one
// image of one frame each, saved as FITS into dir; the tests change the
// settings before run().
class SequenceRunTest : public ::testing::Test {
  protected:
    SequenceRunTest() {
        settings.imageDirectory = dir.path().string();
        settings.framesPerImage = 1;
        settings.saveFits = true;
    }
    // Starts the sequence over source and lets it run to its end.
    void run(sources::FrameSource& source) {
        hooks = std::make_unique<ForwardingHooks>(host, image, source);
        sequence = std::make_unique<CaptureSequence>(
            CaptureContext{host, image, settings, longExposure, drift, matrix, *hooks});
        ticks.sequence = sequence.get();
        host.setTimerListener(&ticks);
        ASSERT_TRUE(sequence->start());
        host.runUntilIdle();
    }

    test::TempDir dir;
    TestHost host;
    WorkingImage image;
    CaptureSettings settings;
    LongExposureSettings longExposure;
    DriftSettings drift;
    ColourMatrix matrix{};
    std::unique_ptr<ForwardingHooks> hooks;
    std::unique_ptr<CaptureSequence> sequence;
    test::CaptureTimer ticks;
};

using CaptureMethod2Test = SequenceRunTest;

TEST_F(CaptureMethod2Test, TheSimulatorsRecordingGivesEachImageItsBrightestFrame) {
    sources::SimulatorSource source(host, host);
    ASSERT_TRUE(source.setFrameSize(64, 48));
    ASSERT_TRUE(source.connect(0));
    settings.fileNamePrefix = "m2-";
    settings.fileNumber = 1;
    settings.captureMethod = CaptureMethod::aviFile;
    settings.totalImages = 2;
    settings.saveAvi = true;
    longExposure.parallelControl = true;
    longExposure.exposureMs = 2000;
    longExposure.finaleMs = 500;
    longExposure.postMs = 600;  // a recording of 2 s: 60 frames
    run(source);

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_EQ(hooks->saved.size(), 2u);
    EXPECT_EQ(hooks->saved[0], dir.dir() + "m2-002.fit");  // 001 went to the AVI file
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
        if (f == 0 || sum > bestSum) {
            best = f;
            bestSum = sum;
        }
    }
    Plane expected(64 * 48);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = frames[best][3 * i] + frames[best][3 * i + 1] + frames[best][3 * i + 2];
    EXPECT_EQ(hooks->planeAtSave, expected);

    // The sequence's own AVI output holds both images.
    sources::VideoStreamPtr stream = sources::OpenVideoStream(dir.file("m2-001.avi"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(sources::StreamLength(*stream), 2);
}

// The same over a 4 x 2 grey camera (clipboard capture).
class CaptureSourceLostTest : public SequenceRunTest {
  protected:
    CaptureSourceLostTest() {
        io.useClock(host, host);
        camera = &io.addDevice("/dev/video0", {{V4L2_PIX_FMT_GREY, "Grey", {{4, 2}}, {{1, 30}}}});
        source =
            std::make_unique<sources::V4l2Source>(io, host, host, host, "/dev/video0", "Test cam");
        settings.captureMethod = CaptureMethod::clipboard;
    }
    sources::FakeV4l2Io io;
    sources::FakeV4l2Device* camera = nullptr;
    std::unique_ptr<sources::V4l2Source> source;
};

TEST_F(CaptureSourceLostTest, AnUnpluggedCameraEndsTheSequenceWithOnlyTheFramesTaken) {
    camera->frameMaker = [](std::uint32_t sequence) {
        return std::vector<std::uint8_t>(8, static_cast<std::uint8_t>(10 + sequence));
    };
    ASSERT_TRUE(source->connect(0));
    settings.fileNamePrefix = "lost-";
    settings.totalImages = 4;
    host.schedule(60, [&] { camera->unplugged = true; });
    run(*source);

    ASSERT_EQ(hooks->lost, 1);
    EXPECT_FALSE(sequence->running());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "The video capture device is no longer accessible:\nTest cam\nThe capture process "
              "has been aborted.");
    EXPECT_TRUE(host.logged("End capture"));
    // Only images of frames really taken, each of its own frame.
    ASSERT_LT(hooks->saved.size(), 4u);
    for (std::size_t i = 1; i < hooks->planesSaved.size(); ++i)
        EXPECT_NE(hooks->planesSaved[i], hooks->planesSaved[i - 1]) << "image " << i << " repeats";
}

TEST_F(CaptureSourceLostTest, EscapeEndsASequenceWhoseCameraSendsOnlyBrokenFrames) {
    ASSERT_TRUE(source->connect(0));
    settings.totalImages = 2;
    host.schedule(5000, [&] { sequence->requestAbort(); });
    run(*source);

    EXPECT_FALSE(sequence->running());
    EXPECT_TRUE(host.logged("Frame capture failed"));
    EXPECT_TRUE(host.logged("End capture"));
    EXPECT_TRUE(hooks->saved.empty()) << "no image without its frame";
    EXPECT_EQ(hooks->lost, 0);
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace nj::capture
