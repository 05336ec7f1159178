#pragma once
// One opened V4L2 capture node: capabilities, formats, controls and mmap
// streaming. The policy (which format, when to stream) lives in V4l2Source.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sources/devicecontrols.h"
#include "sources/v4l2io.h"
#include "sources/v4l2pixels.h"

namespace nj::sources {

struct FrameInterval {
    std::uint32_t numerator = 0;  // seconds per frame = numerator / denominator
    std::uint32_t denominator = 0;

    bool valid() const { return numerator != 0 && denominator != 0; }
    bool operator==(const FrameInterval&) const = default;
};

struct SizeChoice {
    int width = 0;
    int height = 0;
    std::vector<FrameInterval> intervals;  // fastest first; empty when unknown
};

struct FormatChoice {
    std::uint32_t pixelFormat = 0;
    std::string description;
    std::vector<SizeChoice> sizes;  // largest area first
};

struct DeviceInfo {
    std::string driver;
    std::string card;
    std::uint32_t capabilities = 0;  // the node's own (device_caps when given)
};

// The format the driver has settled on.
struct ActiveFormat {
    RawLayout layout;
    std::uint32_t sizeImage = 0;
};

class V4l2Device {
  public:
    explicit V4l2Device(V4l2Io& io) : io_(io) {}
    ~V4l2Device() { close(); }
    V4l2Device(const V4l2Device&) = delete;
    V4l2Device& operator=(const V4l2Device&) = delete;

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // QUERYCAP; nullopt when the node does not answer it.
    std::optional<DeviceInfo> queryInfo();

    // Every format with its sizes and intervals, convertible or not.
    std::vector<FormatChoice> enumerateFormats();
    std::optional<ActiveFormat> currentFormat();
    // S_FMT; the driver may adjust, so the answer is what it settled on.
    std::optional<ActiveFormat> setFormat(std::uint32_t pixelFormat, int width, int height);
    FrameInterval currentInterval();
    bool setInterval(FrameInterval interval);

    std::vector<DeviceControl> queryControls();
    // 0, or -errno when the driver refuses the value.
    int setControl(std::uint32_t id, std::int64_t value);

    // REQBUFS, QUERYBUF, mmap, QBUF for every buffer, STREAMON.
    bool startStreaming(int bufferCount);
    void stopStreaming();
    bool isStreaming() const { return streaming_; }
    // Set by queryInfo: the device only speaks the multi-planar interface.
    bool multiPlanar() const { return bufferType_ != bufferTypeSinglePlanar; }
    int bufferCount() const { return static_cast<int>(buffers_.size()); }

    struct Dequeued {
        int index = -1;
        std::span<const std::uint8_t> data;
        std::uint32_t sequence = 0;
        std::int64_t exposureStartUs = 0;  // on monotonicUs(); 0 when the driver does not say
    };
    // Now on the clock of the buffer timestamps.
    std::int64_t monotonicUs() { return io_.monotonicUs(); }
    // A frame whose exposure began at or after sinceUs: every finished buffer
    // is taken, older frames are given back at once, and when none is fresh
    // it waits up to timeoutMs for one. Of several fresh frames the newest is
    // kept. frameIntervalUs dates frames stamped at their end. The caller
    // requeues the buffer returned.
    std::optional<Dequeued> dequeueFresh(std::int64_t sinceUs, std::int64_t frameIntervalUs,
                                         int timeoutMs);
    // Waits up to timeoutMs and takes the oldest finished good buffer, for
    // recordings that keep every frame; frameIntervalUs as above.
    std::optional<Dequeued> dequeueNext(int timeoutMs, std::int64_t frameIntervalUs);
    void requeue(int index);
    // Takes every finished buffer and gives it back, so that what comes
    // next was exposed from now on.
    void discardFinished();
    // The -errno (ENODEV, EIO, EPIPE, ENXIO) that showed the device gone, 0 while it works.
    int failure() const { return failure_; }
    // The -errno of the last open that failed (EACCES, EBUSY ...), 0 after one that worked.
    int openError() const { return openError_; }
    // EIO from DQBUF in a row before the device counts as gone: a grabber
    // answers EIO while its input signal is lost for a moment.
    static constexpr int transientIoErrorLimit = 5;

  private:
    struct Buffer {
        void* address = nullptr;
        std::size_t length = 0;
    };

    int xioctl(unsigned long request, void* arg) { return io_.ioctl(fd_, request, arg); }
    std::vector<SizeChoice> enumerateSizes(std::uint32_t pixelFormat);
    std::vector<FrameInterval> enumerateIntervals(std::uint32_t pixelFormat, int width, int height);
    void releaseBuffers();
    void freeGrantedBuffers();  // REQBUFS with a count of 0
    enum class Take { frame, broken, none, failed };
    // One DQBUF: a good frame, a broken one (already given back), nothing
    // waiting, or a failure of the device (failure_ set).
    Take takeOne(std::int64_t frameIntervalUs, Dequeued& into);
    // After a failed wait: the device's own answer says whether it is gone.
    void noteWaitFailure(int result);

    V4l2Io& io_;
    int fd_ = -1;
    static constexpr std::uint32_t bufferTypeSinglePlanar = 1;  // V4L2_BUF_TYPE_VIDEO_CAPTURE
    std::uint32_t bufferType_ = bufferTypeSinglePlanar;
    bool streaming_ = false;
    int failure_ = 0;
    int openError_ = 0;
    int ioErrorsInARow_ = 0;
    std::vector<Buffer> buffers_;
};

}  // namespace nj::sources
