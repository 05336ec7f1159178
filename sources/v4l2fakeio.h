#pragma once
// A scripted V4L2 capture device for tests and for trying the capture path
// without a camera: it answers the ioctls a capture client uses and fills
// its buffers with the frames the test supplies, in order.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/clocks.h"
#include "host/timers.h"
#include "sources/v4l2device.h"
#include "sources/v4l2io.h"

namespace nj::sources {

struct FakeV4l2Format {
    std::uint32_t pixelFormat = 0;
    std::string description;
    std::vector<std::pair<int, int>> sizes;  // discrete sizes
    std::vector<FrameInterval> intervals;    // for every size
};

struct FakeV4l2Control {
    std::uint32_t id = 0;
    std::uint32_t type = 1;  // V4L2_CTRL_TYPE_*
    std::string name;
    std::int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0, value = 0;
    std::uint32_t flags = 0;        // V4L2_CTRL_FLAG_*
    std::vector<std::string> menu;  // empty entries are gaps
    // Inactive unless control activeWhenId has the value activeWhenValue
    // (manual exposure only counts when auto exposure is off); 0: always active.
    std::uint32_t activeWhenId = 0;
    std::int32_t activeWhenValue = 0;
    bool busy = false;  // VIDIOC_S_CTRL answers EBUSY
};

struct FakeV4l2Frame {
    std::vector<std::uint8_t> bytes;
    bool error = false;  // delivered with V4L2_BUF_FLAG_ERROR
};

struct FakeV4l2Device {
    std::string driver = "fakecam";
    std::string card = "Fake camera";
    std::uint32_t deviceCaps = 0;  // V4L2_CAP_*; set by FakeV4l2Io::addDevice
    // Speaks only the multi-planar interface (one plane per format), as
    // many newer capture drivers do; set with deviceCaps to match.
    bool multiPlanar = false;
    bool failOpen = false;             // open answers EBUSY, as a device another program holds
    int openError = 0;                 // open answers this -errno (-EACCES: not in the video group)
    bool answersExtendedQuery = true;  // false: only VIDIOC_QUERYCTRL
    int maxBuffers = 8;
    int extraBytesPerLine = 0;  // row padding of uncompressed formats

    std::vector<FakeV4l2Format> formats;
    std::uint32_t pixelFormat = 0;  // the current format
    int width = 0;
    int height = 0;
    FrameInterval interval{1, 30};
    std::vector<FakeV4l2Control> controls;

    // Frames not yet delivered; each fills one queued buffer.
    std::deque<FakeV4l2Frame> frames;
    // In real time (FakeV4l2Io::useClock), the bytes of frame `sequence`
    // when no supplied frame is waiting; empty bytes without it.
    std::function<std::vector<std::uint8_t>(std::uint32_t sequence)> frameMaker;
    // Pulled out: every call fails as the kernel fails them for a device that is gone.
    bool unplugged = false;
    // The next this many DQBUF calls fail with EIO, as a grabber's do while
    // its input signal is lost; each comes a frame interval after the last
    // (poll wakes once a frame period), then frames flow again.
    int ioErrorDequeues = 0;
    void supplyFrame(std::vector<std::uint8_t> bytes, bool error = false) {
        frames.push_back({std::move(bytes), error});
    }

    // Recordings.
    std::vector<std::string> calls;  // ioctl names in order
    std::vector<std::pair<std::uint32_t, std::int32_t>> controlWrites;
    std::vector<int> waitTimeouts;
    bool streaming = false;
    int openCount = 0;
    int mappedBuffers = 0;

    // Buffer state.
    std::vector<std::vector<std::uint8_t>> buffers;
    std::deque<std::uint32_t> queued;
    std::uint32_t nextSequence = 0;
    // Real time: buffers filled and waiting to be dequeued, frames that
    // found no queued buffer, and when streaming began (clock ms).
    struct DoneBuffer {
        std::uint32_t index = 0;
        std::uint32_t bytesUsed = 0;
        std::uint32_t sequence = 0;
        std::int64_t timestampUs = 0;  // end of the frame
        bool error = false;
    };
    std::deque<DoneBuffer> done;
    std::uint32_t droppedFrames = 0;
    double streamOnMs = 0.0;

    // Real time: when the exposure of frame `sequence` began and its length.
    double frameIntervalMs() const;
    double exposureStartMs(std::uint32_t sequence) const {
        return streamOnMs + (schedule ? schedule(sequence) : sequence * frameIntervalMs());
    }
    // Real time: a camera that stalls and bursts. When frame `sequence`
    // begins, in ms after STREAMON (ascending; infinity: never); without it
    // one frame every frame interval. Each frame lasts one frame interval.
    std::function<double(std::uint32_t sequence)> schedule;

    std::uint32_t bufferType() const;
    int bytesPerLine() const;
    std::uint32_t sizeImage() const;
    bool offered(std::uint32_t fourcc) const;
};

class FakeV4l2Io : public V4l2Io {
  public:
    // Without a clock, frames are exposed the moment they are dequeued and
    // waits never take time. With one, a streaming device exposes a frame
    // every frame interval from STREAMON: a frame that ends while a buffer is
    // queued fills it (stamped with its end, monotonic), one that ends while
    // none is queued is dropped, and waits take the clock's time.
    void useClock(host::Clocks& clocks, host::EventLoop& waits) {
        clocks_ = &clocks;
        waits_ = &waits;
    }
    // As useClock, on the system's steady clock, for a stream read on a
    // thread of its own: every call may come from any thread, and a wait
    // sleeps that thread without holding the others up.
    void useSteadyClock() { steady_ = true; }

    // A capture device with streaming, offering the given formats; the first
    // size of the first format is current.
    FakeV4l2Device& addDevice(const std::string& path, std::vector<FakeV4l2Format> formats = {});
    FakeV4l2Device* device(const std::string& path);
    int openDescriptors() const { return static_cast<int>(open_.size()); }
    // Pulls the device out while another thread may be using it.
    void unplug(const std::string& path);

    std::vector<std::string> listVideoNodes() override;
    int open(const std::string& path) override;
    void close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(int fd, std::size_t length, std::int64_t offset) override;
    void munmap(void* address, std::size_t length) override;
    // Without a clock never waits: ready when a frame and a queued buffer are there.
    int waitReadable(int fd, int timeoutMs) override;
    std::int64_t monotonicUs() override;

  private:
    // Buffer n is mapped at offset n times this.
    static constexpr std::uint32_t bufferOffsetStep = 1u << 20;

    int handle(FakeV4l2Device& d, unsigned long request, void* arg);
    double nowMs() const;
    // Real time: the frames that ended since the last look.
    void catchUp(FakeV4l2Device& d);
    int dequeue(FakeV4l2Device& d, void* request);  // a v4l2_buffer
    int fill(FakeV4l2Device& d, void* request);     // DQBUF of either buffer type

    bool clocked() const { return clocks_ || steady_; }
    // Sleeps until deadlineMs of nowMs(); the steady kind lets go of lock meanwhile.
    void sleepUntilMs(double deadlineMs, std::unique_lock<std::mutex>& lock);

    host::Clocks* clocks_ = nullptr;
    host::EventLoop* waits_ = nullptr;
    bool steady_ = false;
    mutable std::mutex mutex_;
    std::int64_t unclockedUs_ = 0;  // without a clock: one microsecond per look

    std::map<std::string, std::unique_ptr<FakeV4l2Device>> devices_;
    std::vector<std::string> order_;  // listing order: as added
    std::map<int, FakeV4l2Device*> open_;
    int nextFd_ = 3;
};

}  // namespace nj::sources
