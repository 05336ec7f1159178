// The WDM-kind source's frame stream over real GStreamer pipelines
// (videotestsrc), recorded by the real video recorder and read back by the
// independent SER reader: full depth, every frame, the device's own times.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "sources/videorecorder.h"
#include "sources/wdmsource.h"
#include "tests/sources/serreference.h"
#include "tests/support/devicetests.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

using Steady = std::chrono::steady_clock;

std::string livePattern(const std::string& format, int rate) {
    return "videotestsrc is-live=true pattern=snow ! capsfilter caps=video/x-raw,format=" + format +
           ",width=64,height=48,framerate=" + std::to_string(rate) + "/1";
}

// Frame n of a 16-bit file: values that 8 bits cannot hold, and n in the first.
std::vector<std::uint16_t> wideFrame(std::uint16_t n) {
    std::vector<std::uint16_t> values(64 * 48);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(i * 1031 + n * 4099 + 1);
    values[0] = n;
    return values;
}

// 80 such frames played at 100 fps in real time, as a camera gives them.
std::string wideFilePipeline(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (std::uint16_t n = 0; n < 80; ++n)
        for (std::uint16_t v : wideFrame(n)) {
            const char le[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
            out.write(le, 2);
        }
    return "filesrc location=" + path +
           " ! rawvideoparse format=gray16-le width=64 height=48 framerate=100/1 ! clocksync";
}

std::int64_t utcTicksNow() {
    return serTicksFromUnixMicros(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
}

class WdmStreamTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::useSharedGstreamerRegistry(); }
    test::TempDir dir;
    test::TestHost host;
};

TEST_F(WdmStreamTest, EveryFrameIsRecordedAtItsDepthWithTheDevicesOwnTimes) {
    struct Case {
        const char* format;
        std::string pipeline;
        std::int32_t colourId;
        int depth;
    };
    const std::string wide = wideFilePipeline(dir.file("wide.raw"));
    for (const Case& c : {Case{"GRAY16_LE", wide, serMono, 16},
                          Case{"GRAY8", livePattern("GRAY8", 100), serMono, 8},
                          Case{"YUY2", livePattern("YUY2", 100), serBgr, 8}}) {
        SCOPED_TRACE(c.format);
        WdmSource source(host, host, WdmDevice{"Test pattern", c.pipeline, nullptr});
        ASSERT_TRUE(source.connect(1)) << source.lastError();
        FrameStream* stream = source.frameStream();
        ASSERT_NE(stream, nullptr);
        const StreamLayout layout = stream->streamLayout();
        EXPECT_EQ(layout.colourId, c.colourId);
        EXPECT_EQ(layout.pixelDepth, c.depth);
        ASSERT_EQ(layout.width, 64);
        ASSERT_EQ(layout.height, 48);

        const std::string path = dir.file(std::string(c.format) + ".ser");
        RecordingFile file;
        file.path = path;
        file.startUtcTicks = utcTicksNow();
        RecorderLimits limits;
        limits.maxFrames = 30;
        VideoRecorder recorder(openRecordingTarget(file, layout), layout, limits);
        const std::int64_t before = utcTicksNow();
        ASSERT_TRUE(stream->startStream(recorder));
        // The window's own calls do not wait on the stream.
        const Steady::time_point asked = Steady::now();
        EXPECT_FALSE(source.grab());
        EXPECT_LT(Steady::now() - asked, std::chrono::milliseconds(500));
        EXPECT_EQ(source.frameSize().width, 64);
        const Steady::time_point limit = Steady::now() + std::chrono::seconds(5);
        while (!recorder.over() && Steady::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stream->stopStream();
        ASSERT_EQ(recorder.finish(), AviStatus::ok);
        const std::int64_t after = utcTicksNow();
        EXPECT_EQ(recorder.counts().dropped, 0);

        const test::SerReference r = test::readSerReference(path);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.colorId, c.colourId);
        EXPECT_EQ(r.depth, c.depth);
        EXPECT_EQ(r.width, 64);
        EXPECT_EQ(r.height, 48);
        ASSERT_EQ(r.frameCount, 30);
        ASSERT_EQ(r.times.size(), 30u);
        // Frames of a 100 fps device are 10 ms apart by the device's own
        // clock, however late each reached the recorder.
        EXPECT_GE(r.times.front(), before - serTicksPerSecond);
        EXPECT_LE(r.times.back(), after);
        for (std::size_t k = 1; k < r.times.size(); ++k)
            EXPECT_NEAR(static_cast<double>(r.times[k] - r.times[k - 1]), 100000.0, 5000.0) << k;
        // Every frame is a new one; the 16-bit file's come back exactly, in order.
        for (std::size_t k = 1; k < r.frames.size(); ++k) EXPECT_NE(r.frames[k], r.frames[k - 1]);
        if (c.depth == 16)
            for (std::size_t k = 0; k < r.frames.size(); ++k)
                EXPECT_EQ(r.frames[k], wideFrame(static_cast<std::uint16_t>(k))) << k;

        // Afterwards the device serves the window again, as before.
        EXPECT_TRUE(source.grab());
        EXPECT_EQ(source.burst().at(0).bitsPerPixel, 24);
        EXPECT_EQ(source.frameSize().width, 64);
        ASSERT_NE(source.frameStream(), nullptr);
        EXPECT_EQ(source.frameStream()->streamLayout().pixelDepth, c.depth);
    }
}

TEST_F(WdmStreamTest, AnAviRecordingHasNoStreamBesideIt) {
    WdmSource source(host, host, WdmDevice{"Test pattern", livePattern("GRAY8", 30), nullptr});
    EXPECT_EQ(source.frameStream(), nullptr);  // not connected
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    ASSERT_TRUE(source.startRecording({dir.file("movie.avi"), 1, 10.0}));
    EXPECT_EQ(source.frameStream(), nullptr);
    source.finishRecording();
    EXPECT_NE(source.frameStream(), nullptr);
}

}  // namespace
}  // namespace nj::sources
