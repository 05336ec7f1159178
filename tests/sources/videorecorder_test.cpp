// The video recorder: frames from a stream that stalls and bursts go to the
// file in order with their times; what the queue cannot hold is dropped and
// counted; limits and a full disk end the recording with a valid file.
#include "sources/videorecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "sources/planetsimulator.h"
#include "tests/sources/serreference.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

namespace nj::sources {
namespace {

// Ticks are 100 ns units, 10,000,000 to the second. The LL suffix keeps the product in 64 bits, as
// the microseconds would overflow a 32-bit int.
constexpr std::int64_t baseTicks = serTicksFromUnixMicros(1798923845LL * 1000000);
const StreamLayout layout{serMono, 32, 16, 12};

// Frame n carries its number in its first two values and a ramp after.
std::vector<std::uint8_t> frameOf(std::uint32_t n) {
    std::vector<std::uint8_t> f(layout.frameBytes());
    for (std::size_t i = 0; i < f.size() / 2; ++i) {
        // The modulo keeps each value within 12 bits, and the value is stored low byte first. For
        // n = 500 and i = 1 it is 505, or 0x1F9, giving the bytes F9 and 01.
        const unsigned v = (i * 5 + n) % 4096;
        f[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        f[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // The first value holds the low 12 bits of n, so a frame's number can be read back from the
    // file as long as n stays below 4096.
    f[0] = static_cast<std::uint8_t>(n & 0xFF);
    f[1] = static_cast<std::uint8_t>((n >> 8) & 0x0F);
    return f;
}

std::uint32_t numberOf(const std::vector<std::uint16_t>& values) {
    return values[0];
}

// The bytes live only until this function returns, so the pointer handed to onFrame is good for
// the length of that call. Times are worked out from n and not from a clock: frame 40 is stamped
// 40 * 25000 = 1,000,000 ticks, 0.1 s after the first, however slowly the test runs.
void push(VideoRecorder& recorder, std::uint32_t n) {
    const std::vector<std::uint8_t> f = frameOf(n);
    recorder.onFrame({f.data(), f.size(), baseTicks + n * 25000, n});  // 400 fps
}

// A disk that holds the first write until released.
class HeldTarget : public RecordingTarget {
  public:
    explicit HeldTarget(std::unique_ptr<RecordingTarget> inner) : inner_(std::move(inner)) {}
    AviStatus write(const std::uint8_t* data, std::size_t bytes, std::int64_t ticks) override {
        if (first_) {
            first_ = false;
            // Blocks the writer until someone sets the promise. A test using this target must do
            // so, or finishing the recording would wait for ever.
            release_.wait();
        }
        return inner_->write(data, bytes, ticks);
    }
    AviStatus finish() override { return inner_->finish(); }
    int error() const override { return inner_->error(); }
    // Must stay declared before release_: members are initialised in declaration order, and
    // release_ takes its future from this promise.
    std::promise<void> released;

  private:
    std::unique_ptr<RecordingTarget> inner_;
    bool first_ = true;
    std::shared_future<void> release_ = released.get_future().share();
};

std::unique_ptr<RecordingTarget> serTarget(const std::string& path) {
    RecordingFile file;
    file.path = path;
    // The start equals the time of frame 0, so no frame is stamped earlier than the file's own
    // start.
    file.startUtcTicks = baseTicks;
    return openRecordingTarget(file, layout);
}

TEST(VideoRecorder, AStallingAndBurstingSourceIsRecordedInOrderAndItsDropsCounted) {
    test::TempDir dir;
    const std::string path = dir.file("burst.ser");
    auto held = std::make_unique<HeldTarget>(serTarget(path));
    // The recorder takes over ownership on the next lines; this plain pointer is kept only to
    // release the disk later, while the recorder is still alive.
    HeldTarget* disk = held.get();
    RecorderLimits limits;
    // Room for 16 frames, far less than a burst of 50, so the first burst has to overflow it.
    limits.queueBytes = 16 * layout.frameBytes();
    VideoRecorder recorder(std::move(held), layout, limits);
    // The camera's thread: 500 frames in bursts of 50 with stalls between;
    // the disk holds its first write for the whole first burst.
    std::thread camera([&] {
        for (std::uint32_t n = 0; n < 500; ++n) {
            push(recorder, n);
            // Reached once, after the last frame of the first burst. It must not run again, since
            // setting a promise twice throws.
            if (n == 49) disk->released.set_value();
            // The stall gives the writer time to empty the queue before the next burst.
            if (n % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    // Every frame must have been handed over before finish() is called, or the count of 500
    // arrivals would not be certain.
    camera.join();
    ASSERT_EQ(recorder.finish(), AviStatus::ok);
    const RecorderCounts counts = recorder.counts();
    EXPECT_EQ(counts.arrived, 500);
    EXPECT_EQ(counts.written + counts.dropped, 500);
    // The first burst: one frame at the disk, fifteen waiting, the rest lost.
    EXPECT_GE(counts.dropped, 34);
    // The same sum from the other side: 50 - 16 = 34 is the least that can be lost, and the 16
    // frames kept from the first burst mean that at most 484 are.
    EXPECT_LE(counts.dropped, 500 - 16);
    EXPECT_FALSE(counts.writeFailed);

    const test::SerReference r = test::readSerReference(path);
    ASSERT_TRUE(r.valid);
    ASSERT_EQ(r.frameCount, counts.written);
    ASSERT_EQ(r.times.size(), static_cast<std::size_t>(counts.written));
    // Starts at -1 so that frame 0 passes the strictly-greater check, which rules out both
    // repeated and swapped frames.
    std::int64_t last = -1;
    for (std::size_t k = 0; k < r.frames.size(); ++k) {
        // The number comes from the picture and not from k, because dropped frames leave gaps. If
        // the file's frame 16 is camera frame 50, its time must be baseTicks + 1,250,000.
        const std::uint32_t n = numberOf(r.frames[k]);
        ASSERT_GT(static_cast<std::int64_t>(n), last) << k;
        last = n;
        // The reader returns 16-bit values; they are split low byte first again to compare with
        // the bytes that were pushed.
        std::vector<std::uint8_t> bytes;
        for (std::uint16_t v : r.frames[k]) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        ASSERT_EQ(bytes, frameOf(n)) << k;
        ASSERT_EQ(r.times[k], baseTicks + n * 25000) << k;
    }
    EXPECT_EQ(counts.firstTicks, r.times.front());
    EXPECT_EQ(counts.lastTicks, r.times.back());
    // Frames after the first burst found room again.
    EXPECT_GT(last, 49);
}

TEST(VideoRecorder, FrameAndTimeLimitsEndTheRecording) {
    test::TempDir dir;
    struct Case {
        // A zero in either field means no such limit: each case sets one and leaves the other off.
        std::int64_t frames;
        double seconds;
        std::int64_t expected;
    };
    // 400 frames a second: 0.1 s holds 40 frames.
    for (const Case c : {Case{100, 0, 100}, Case{0, 0.1, 40}}) {
        const std::string path = dir.file("limit" + std::to_string(c.expected) + ".ser");
        RecorderLimits limits;
        limits.maxFrames = c.frames;
        limits.maxSeconds = c.seconds;
        VideoRecorder recorder(serTarget(path), layout, limits);
        // The bound of 300 lies well above both limits and ends the loop even if no limit takes
        // effect. In the timed case frames 0 to 39 count; frame 40 is stamped at exactly 0.1 s and
        // is already outside.
        for (std::uint32_t n = 0; n < 300 && !recorder.over(); ++n) {
            push(recorder, n);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(recorder.over());
        ASSERT_EQ(recorder.finish(), AviStatus::ok);
        EXPECT_TRUE(recorder.counts().limitReached);
        // Dropped frames use up the limit too, so the sum is exact on a slow machine, while the
        // file itself holds only the written ones.
        EXPECT_EQ(recorder.counts().written + recorder.counts().dropped, c.expected);
        EXPECT_EQ(test::readSerReference(path).frameCount, recorder.counts().written);
    }
}

TEST(VideoRecorder, AFullDiskEndsTheRecordingWithAValidFile) {
    test::TempDir dir;
    const std::string path = dir.file("full.ser");
    VideoRecorder recorder(serTarget(path), layout, {});
    {
        // Room for the 178-byte SER header, ten frames and 100 bytes more. The eleventh frame does
        // not fit, but the ten 8-byte times that SER puts after the frames need only 80. The limit
        // lasts to the end of this block, so finish() has to manage within it as well.
        test::FileSizeLimit limit(178 + 10 * layout.frameBytes() + 100);
        ASSERT_TRUE(limit.active());
        for (std::uint32_t n = 0; n < 40 && !recorder.over(); ++n) {
            push(recorder, n);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // Frames are queued and written later, so the failure may show only after the last push;
        // this waits about a second for it at the least.
        for (int i = 0; i < 1000 && !recorder.over(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(recorder.over());
        // Closing the file still succeeds. The failed write is reported through
        // counts.writeFailed, not through this status.
        EXPECT_EQ(recorder.finish(), AviStatus::ok);
    }
    const RecorderCounts counts = recorder.counts();
    EXPECT_TRUE(counts.writeFailed);
    EXPECT_EQ(counts.written, 10);
    const test::SerReference r = test::readSerReference(path);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.frameCount, 10);
}

TEST(PlanetSimulator, StreamsFramesAtItsRateWithSharpAndBlurredFrames) {
    PlanetParameters p;
    p.enabled = true;
    p.width = 160;
    p.height = 120;
    p.frameRateHz = 200;
    p.pixelDepth = 12;
    const PlanetRenderer renderer(p);
    std::vector<std::uint8_t> a(renderer.layout().frameBytes()), b(a.size());
    renderer.render(3, a.data());
    renderer.render(3, b.data());
    EXPECT_EQ(a, b);  // frame n depends only on n
    int sharp = 0, soft = 0;
    // 200 frames are one second at this rate. A blur below 64 counts as sharp; both kinds have to
    // turn up, with the blurred ones in the majority.
    for (std::uint64_t n = 0; n < 200; ++n) (renderer.blurOf(n) < 64 ? sharp : soft)++;
    EXPECT_GT(sharp, 5);
    EXPECT_GT(soft, 100);

    struct Counter : FrameSink {
        // Atomic because frames arrive on another thread while the test sleeps.
        std::atomic<int> frames{0};
        std::atomic<std::int64_t> first{0}, last{0};
        void onFrame(const StreamFrame& f) override {
            // The increment returns the old count, so only the first frame sets first.
            if (frames++ == 0) first = f.utcTicks;
            last = f.utcTicks;
        }
    } counter;
    // Declared after the counter, so it is destroyed before the sink it delivers to.
    PlanetStream stream(p);
    ASSERT_TRUE(stream.startStream(counter));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Stopped before the counts are read, so that they no longer change between the checks.
    stream.stopStream();
    const int n = counter.frames;
    EXPECT_GT(n, 20);  // about 60 at 200 fps, fewer on a loaded machine
    EXPECT_GT(counter.last.load(), counter.first.load());
}

}  // namespace
}  // namespace nj::sources
