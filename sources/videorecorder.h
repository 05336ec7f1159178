#pragma once
// Records a frame stream into a SER or AVI file on a writer thread of its
// own. Frames are copied into a queue as they arrive and written in order;
// when the disk cannot keep up and the queue is full, a frame is dropped
// and counted, so the camera is never held up. A frame or time limit ends
// the recording; a disk that fails ends it with the frames written so far.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sources/avifile.h"
#include "sources/framestream.h"

namespace nj::sources {

enum class VideoFileFormat : int { ser = 0, avi = 1 };

// Where the frames go: a SER or AVI file under its temporary name.
class RecordingTarget {
  public:
    virtual ~RecordingTarget() = default;
    // One frame of the stream's layout; not ok ends the recording.
    virtual AviStatus write(const std::uint8_t* data, std::size_t bytes, std::int64_t utcTicks) = 0;
    // Puts the file in its place; ok when it holds the frames written.
    virtual AviStatus finish() = 0;
    // errno of a failed write, 0 when none.
    virtual int error() const = 0;
};

struct RecordingFile {
    std::string path;
    VideoFileFormat format = VideoFileFormat::ser;
    double aviFrameRateHz = 30;  // written into an AVI file's header
    std::int64_t startUtcTicks = 0;
};

// The file for a stream: SER keeps every layout and depth; AVI takes 8-bit
// grey (mono and mosaic) or 24-bit colour and keeps the top 8 bits of wider
// values. nullptr with the reason when it cannot be made.
std::unique_ptr<RecordingTarget> openRecordingTarget(const RecordingFile& file,
                                                     const StreamLayout& layout,
                                                     AviStatus* status = nullptr);

struct RecorderLimits {
    std::int64_t maxFrames = 0;  // 0: no limit
    double maxSeconds = 0;       // by the frames' own times; 0: no limit
    // Bytes of frames the queue may hold before frames are dropped.
    std::size_t queueBytes = std::size_t{256} << 20;
};

struct RecorderCounts {
    std::int64_t arrived = 0;  // frames the stream delivered while recording
    std::int64_t written = 0;
    std::int64_t dropped = 0;  // arrived while the queue was full
    std::uint64_t bytesWritten = 0;
    std::int64_t firstTicks = 0;  // times of the first and last frame written
    std::int64_t lastTicks = 0;
    bool limitReached = false;
    bool writeFailed = false;
    int error = 0;  // errno of the failed write
};

class VideoRecorder : public FrameSink {
  public:
    VideoRecorder(std::unique_ptr<RecordingTarget> target, const StreamLayout& layout,
                  const RecorderLimits& limits);
    ~VideoRecorder() override;  // as finish(), without the result
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    void onFrame(const StreamFrame& frame) override;
    RecorderCounts counts() const;
    // A limit was reached or the disk failed: no frame will be taken any more.
    bool over() const;
    // Seconds of the system's steady clock since a frame last arrived (or
    // since the start): a device that stalled for good shows here.
    double idleSeconds() const;
    // Stops taking frames, writes what is queued and puts the file in its
    // place. ok when the file holds the frames written.
    AviStatus finish();

  private:
    void writeLoop();

    std::unique_ptr<RecordingTarget> target_;
    StreamLayout layout_;
    RecorderLimits limits_;
    std::size_t frameBytes_ = 0;
    std::size_t maxQueued_ = 0;

    struct Slot {
        std::vector<std::uint8_t> data;
        std::int64_t ticks = 0;
    };
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Slot>> queue_;
    std::vector<std::unique_ptr<Slot>> free_;
    std::size_t slotsMade_ = 0;
    bool stopping_ = false;
    bool closed_ = false;  // no more frames taken
    bool finished_ = false;
    AviStatus result_ = AviStatus::ok;
    RecorderCounts counts_;
    std::int64_t taken_ = 0;  // frames accepted into the queue
    std::int64_t startTicks_ = 0;
    std::chrono::steady_clock::time_point lastArrival_ = std::chrono::steady_clock::now();
    std::thread writer_;
};

}  // namespace nj::sources
