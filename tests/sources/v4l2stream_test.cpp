// The V4L2 source's frame stream over the scripted device on the steady
// clock, recorded by the real video recorder and read back by the
// independent SER reader: every frame the driver filled, in order, with its
// own exposure time in UTC, at the format's full depth.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "sources/v4l2fakeio.h"
#include "sources/v4l2source.h"
#include "sources/videorecorder.h"
#include "tests/sources/serreference.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

using Steady = std::chrono::steady_clock;
constexpr const char* camPath = "/dev/video0";
constexpr int width = 64;
constexpr int height = 32;
constexpr int padding = 8;  // bytes after every row, as drivers may add

std::int64_t utcTicksNow() {
    return serTicksFromUnixMicros(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
}

// Frame `sequence` of a wide grey format, rows padded: values 8 bits cannot
// hold (bits of them significant), the sequence in the first.
std::vector<std::uint16_t> wideValues(std::uint32_t sequence, int bits) {
    std::vector<std::uint16_t> v(width * height);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint16_t>((i * 1031 + sequence * 4099 + 1) & ((1u << bits) - 1));
    v[0] = static_cast<std::uint16_t>(sequence);
    return v;
}

std::vector<std::uint8_t> padded(const std::vector<std::uint8_t>& packed, std::size_t row) {
    std::vector<std::uint8_t> out;
    for (std::size_t y = 0; y < packed.size() / row; ++y) {
        out.insert(out.end(), packed.begin() + y * row, packed.begin() + (y + 1) * row);
        out.insert(out.end(), padding, 0xEE);
    }
    return out;
}

std::vector<std::uint8_t> littleEndian(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

// A disk that needs a while for its first frame.
class SlowStartTarget : public RecordingTarget {
  public:
    explicit SlowStartTarget(std::unique_ptr<RecordingTarget> inner) : inner_(std::move(inner)) {}
    AviStatus write(const std::uint8_t* data, std::size_t bytes, std::int64_t ticks) override {
        if (first_) std::this_thread::sleep_for(std::chrono::milliseconds(120));
        first_ = false;
        return inner_->write(data, bytes, ticks);
    }
    AviStatus finish() override { return inner_->finish(); }
    int error() const override { return inner_->error(); }

  private:
    std::unique_ptr<RecordingTarget> inner_;
    bool first_ = true;
};

class V4l2StreamTest : public testing::Test {
  protected:
    V4l2StreamTest() { io.useSteadyClock(); }
    FakeV4l2Device& camera(std::uint32_t fourcc, FrameInterval interval) {
        FakeV4l2Device& d = io.addDevice(camPath, {{fourcc, "", {{width, height}}, {interval}}});
        d.extraBytesPerLine = padding;
        d.interval = interval;
        return d;
    }
    std::unique_ptr<RecordingTarget> target(const std::string& path, const StreamLayout& layout) {
        RecordingFile file;
        file.path = path;
        file.startUtcTicks = utcTicksNow();
        return openRecordingTarget(file, layout);
    }

    FakeV4l2Io io;
    test::TestHost host;
    test::TempDir dir;
};

TEST_F(V4l2StreamTest, AStallingAndBurstingCameraIsRecordedInOrderWithItsTimesAndDrops) {
    // 500 frames of Y16 in bursts of 50 at 500 fps, 60 ms of nothing between.
    constexpr double burstMs = 50 * 2 + 60;
    const auto startMs = [=](std::uint32_t n) {
        return n >= 500 ? std::numeric_limits<double>::infinity()
                        : (n / 50) * burstMs + (n % 50) * 2.0;
    };
    FakeV4l2Device& d = camera(V4L2_PIX_FMT_Y16, {1, 500});
    d.schedule = startMs;
    d.frameMaker = [](std::uint32_t n) {
        return padded(littleEndian(wideValues(n, 16)), width * 2);
    };
    V4l2Source source(io, host, host, host, camPath, "Test cam");
    ASSERT_TRUE(source.connect(1));
    FrameStream* stream = source.frameStream();
    ASSERT_NE(stream, nullptr);
    const StreamLayout layout = stream->streamLayout();
    EXPECT_EQ(layout.colourId, serMono);
    EXPECT_EQ(layout.pixelDepth, 16);

    const std::string path = dir.file("bursts.ser");
    RecorderLimits limits;
    limits.queueBytes = 16 * layout.frameBytes();
    VideoRecorder recorder(std::make_unique<SlowStartTarget>(target(path, layout)), layout, limits);
    const std::int64_t before = utcTicksNow();
    ASSERT_TRUE(stream->startStream(recorder));
    // The window's own calls do not wait on the stream.
    const Steady::time_point asked = Steady::now();
    EXPECT_FALSE(source.grab());
    EXPECT_EQ(source.latestFrame(), nullptr);
    EXPECT_LT(Steady::now() - asked, std::chrono::milliseconds(200));
    // The schedule takes 1.6 s; after it the camera has nothing more.
    const Steady::time_point limit = Steady::now() + std::chrono::seconds(10);
    while ((recorder.counts().arrived == 0 || recorder.idleSeconds() < 0.4) &&
           Steady::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stream->stopStream();
    ASSERT_EQ(recorder.finish(), AviStatus::ok);
    const std::int64_t after = utcTicksNow();

    // Every frame the driver filled reached the recorder; what the slow
    // disk could not take was dropped and counted.
    const RecorderCounts counts = recorder.counts();
    EXPECT_EQ(counts.arrived, 500 - static_cast<std::int64_t>(d.droppedFrames));
    EXPECT_EQ(counts.written + counts.dropped, counts.arrived);
    EXPECT_GT(counts.dropped, 0);

    const test::SerReference r = test::readSerReference(path);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.depth, 16);
    EXPECT_EQ(r.width, width);
    ASSERT_EQ(r.frameCount, counts.written);
    ASSERT_EQ(r.times.size(), r.frames.size());
    ASSERT_FALSE(r.frames.empty());
    // The first frame may have begun before the start and ended after it.
    EXPECT_GE(r.times.front(), before - 2 * serTicksPerSecond / 1000);
    EXPECT_LE(r.times.back(), after);
    std::int64_t last = -1;
    const std::uint32_t first = r.frames.front()[0];
    for (std::size_t k = 0; k < r.frames.size(); ++k) {
        const std::uint32_t n = r.frames[k][0];
        ASSERT_GT(static_cast<std::int64_t>(n), last) << k;
        last = n;
        ASSERT_EQ(r.frames[k], wideValues(n, 16)) << k;
        // Exposure starts as the camera's clock had them, to the microsecond.
        const double ticks = (startMs(n) - startMs(first)) * 10000.0;
        ASSERT_NEAR(static_cast<double>(r.times[k] - r.times.front()), ticks, 20.0) << k;
    }
    EXPECT_EQ(last, 499);
    // Afterwards the window grabs again.
    EXPECT_FALSE(source.deviceLost());
}

TEST_F(V4l2StreamTest, EachFormatIsRecordedAtItsDepthOrAsTheWindowSeesIt) {
    struct Case {
        std::uint32_t fourcc;
        int rawBytes;  // a pixel
        std::int32_t colourId;
        int depth;
    };
    for (const Case c :
         {Case{V4L2_PIX_FMT_Y10, 2, serMono, 10}, Case{V4L2_PIX_FMT_Y12, 2, serMono, 12},
          Case{V4L2_PIX_FMT_GREY, 1, serMono, 8}, Case{V4L2_PIX_FMT_SGRBG8, 1, serBayerGrbg, 8},
          Case{V4L2_PIX_FMT_YUYV, 2, serBgr, 8}}) {
        SCOPED_TRACE(fourccText(c.fourcc));
        FakeV4l2Io fresh;
        fresh.useSteadyClock();
        FakeV4l2Device& d =
            fresh.addDevice(camPath, {{c.fourcc, "", {{width, height}}, {{1, 200}}}});
        d.extraBytesPerLine = padding;
        d.interval = {1, 200};
        const auto rawOf = [c](std::uint32_t n) {
            if (c.rawBytes == 2) return littleEndian(wideValues(n, c.depth > 8 ? c.depth : 8));
            std::vector<std::uint8_t> v(width * height);
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] = static_cast<std::uint8_t>(i * 7 + n * 13);
            return v;
        };
        d.frameMaker = [&](std::uint32_t n) { return padded(rawOf(n), width * c.rawBytes); };
        V4l2Source source(fresh, host, host, host, camPath, "Test cam");
        ASSERT_TRUE(source.connect(1));
        FrameStream* stream = source.frameStream();
        ASSERT_NE(stream, nullptr);
        const StreamLayout layout = stream->streamLayout();
        EXPECT_EQ(layout.colourId, c.colourId);
        EXPECT_EQ(layout.pixelDepth, c.depth);

        const std::string path = dir.file(fourccText(c.fourcc) + ".ser");
        RecorderLimits limits;
        limits.maxFrames = 12;
        VideoRecorder recorder(target(path, layout), layout, limits);
        ASSERT_TRUE(stream->startStream(recorder));
        const Steady::time_point limit = Steady::now() + std::chrono::seconds(5);
        while (!recorder.over() && Steady::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stream->stopStream();
        ASSERT_EQ(recorder.finish(), AviStatus::ok);

        const test::SerReference r = test::readSerReference(path);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.colorId, c.colourId);
        EXPECT_EQ(r.depth, c.depth);
        ASSERT_EQ(r.frameCount, 12);
        // What the file should hold for frame n: the raw values, or BGR as a grab converts.
        const auto expectedOf = [&](std::uint32_t n) {
            std::vector<std::uint8_t> raw = rawOf(n);
            if (c.colourId != serBgr) return raw;
            VideoFrame bgr;
            EXPECT_TRUE(convertFrame({c.fourcc, width, height, width * c.rawBytes}, raw, bgr));
            return bgr.pixels;
        };
        const auto bytesOf = [&](const std::vector<std::uint16_t>& values) {
            if (c.depth > 8) return littleEndian(values);
            return std::vector<std::uint8_t>(values.begin(), values.end());
        };
        // The first frame's sequence, then the others' from their times (5 ms apart).
        std::uint32_t first = 0;
        while (first < 2000 && expectedOf(first) != bytesOf(r.frames[0])) ++first;
        ASSERT_LT(first, 2000u);
        for (std::size_t k = 1; k < r.frames.size(); ++k) {
            const double apart = static_cast<double>(r.times[k] - r.times[0]) / 50000.0;
            EXPECT_NEAR(apart, std::round(apart), 0.01) << k;
            const auto n = first + static_cast<std::uint32_t>(std::llround(apart));
            EXPECT_EQ(bytesOf(r.frames[k]), expectedOf(n)) << k;
        }
        // The window afterwards takes frames again, the wide ones as 8-bit grey.
        EXPECT_TRUE(source.grab());
        EXPECT_EQ(source.lastGrab().bitsPerPixel,
                  c.colourId == serBgr || c.colourId == serBayerGrbg ? 24 : 8);
    }
}

TEST_F(V4l2StreamTest, ACameraPulledOutStallsTheStreamAndIsLostOnceItStops) {
    FakeV4l2Device& d = camera(V4L2_PIX_FMT_GREY, {1, 200});
    d.frameMaker = [](std::uint32_t) {
        return std::vector<std::uint8_t>((width + padding) * height, 9);
    };
    V4l2Source source(io, host, host, host, camPath, "Test cam");
    ASSERT_TRUE(source.connect(1));
    const StreamLayout layout = source.frameStream()->streamLayout();
    VideoRecorder recorder(target(dir.file("lost.ser"), layout), layout, {});
    ASSERT_TRUE(source.frameStream()->startStream(recorder));
    const Steady::time_point limit = Steady::now() + std::chrono::seconds(5);
    while (recorder.counts().arrived < 5 && Steady::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    io.unplug(camPath);
    // No more frames come; the source stays whole while the stream runs.
    while ((recorder.idleSeconds() < 0.3 || !source.frameStream()->streamLost()) &&
           Steady::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(recorder.idleSeconds(), 0.3);
    EXPECT_FALSE(source.deviceLost());
    // The stream says it has lost the device, so that its reader need not wait for a stall.
    EXPECT_TRUE(source.frameStream()->streamLost());
    source.frameStream()->stopStream();
    EXPECT_TRUE(source.deviceLost());
    EXPECT_EQ(recorder.finish(), AviStatus::ok);
    EXPECT_GE(recorder.counts().written, 5);
}

}  // namespace
}  // namespace nj::sources
