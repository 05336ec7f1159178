/*
 * Writes a stream of frames to a SER or AVI file without making the capturing thread wait for the
 * disk. openRecordingTarget creates the file behind a common interface; VideoRecorder copies each
 * accepted frame into a slot and queues it, and its own thread writes the queue out. Slots return
 * to a free list for reuse, and when none is left the arriving frame is dropped and counted. One
 * mutex guards the queue, the free list and the counts, but is not held during copying or writing.
 * finish closes the intake, lets the thread empty the queue and then completes the file.
 */
#include "sources/videorecorder.h"

#include <algorithm>
#include <cstring>

#include "sources/avirecorder.h"
#include "sources/serwriter.h"

namespace nj::sources {

namespace {

// Passes frames on as they come, with depth and time stamps kept.
class SerTarget : public RecordingTarget {
  public:
    explicit SerTarget(std::unique_ptr<SerWriter> writer) : writer_(std::move(writer)) {}
    AviStatus write(const std::uint8_t* data, std::size_t bytes, std::int64_t ticks) override {
        return writer_->writeFrame({data, bytes}, ticks);
    }
    AviStatus finish() override { return writer_->finish(); }
    int error() const override { return writer_->error(); }

  private:
    std::unique_ptr<SerWriter> writer_;
};

// Uncompressed AVI: grey for one value a pixel, blue-green-red for three.
class AviTarget : public RecordingTarget {
  public:
    // Only stores the layout; open has to succeed before the first write.
    explicit AviTarget(const StreamLayout& layout) : layout_(layout) {}
    bool open(const RecordingFile& file) {
        AviRecorder::Format format;
        format.width = layout_.width;
        format.height = layout_.height;
        format.grey = serPlanes(layout_.colourId) == 1;
        format.rate = aviRateOf(file.aviFrameRateHz);
        return recorder_.open(file.path, format);
    }
    // AVI holds 8 bits a value here, so deeper frames are reduced. The time stamp is unused, since
    // the file has a fixed frame rate.
    AviStatus write(const std::uint8_t* data, std::size_t bytes, std::int64_t) override {
        const bool grey = serPlanes(layout_.colourId) == 1;
        const std::size_t values = bytes / (layout_.pixelDepth > 8 ? 2 : 1);
        eight_.resize(values);
        // Brings the top of the range to 255: for 12 bits the shift is 4 and 4095 becomes 255, for
        // 10 bits it is 2 and 512 becomes 128. Samples are two bytes, low byte first; a value
        // beyond its depth, such as 5000 in 12 bits, gives 312 and is capped at 255.
        const int shift = std::max(layout_.pixelDepth - 8, 0);
        for (std::size_t i = 0; i < values; ++i)
            eight_[i] = layout_.pixelDepth > 8
                            ? static_cast<std::uint8_t>(
                                  std::min((data[2 * i] | data[2 * i + 1] << 8) >> shift, 255))
                            : data[i];
        // AVI wants blue first, so red and blue change places.
        if (layout_.colourId == serRgb)
            for (std::size_t i = 0; i + 2 < values; i += 3) std::swap(eight_[i], eight_[i + 2]);
        if (!recorder_.write(layout_.width, layout_.height, grey ? 8 : 24, eight_)) {
            failed_ = true;
            return AviStatus::writeFailed;
        }
        return AviStatus::ok;
    }
    AviStatus finish() override {
        return recorder_.finish() ? AviStatus::ok : AviStatus::writeFailed;
    }
    // The recorder reports only success or failure, so a general input/output error stands for any
    // cause.
    int error() const override { return failed_ ? EIO : 0; }

  private:
    StreamLayout layout_;
    AviRecorder recorder_;
    std::vector<std::uint8_t> eight_;
    bool failed_ = false;
};

}  // namespace

// Returns null on failure, with the reason in status if the caller passed one. A colour layout
// without a known number of planes is refused as a bad frame size.
std::unique_ptr<RecordingTarget> openRecordingTarget(const RecordingFile& file,
                                                     const StreamLayout& layout,
                                                     AviStatus* status) {
    auto fail = [status](AviStatus s) {
        if (status) *status = s;
        return std::unique_ptr<RecordingTarget>();
    };
    if (layout.width <= 0 || layout.height <= 0 || serPlanes(layout.colourId) == 0)
        return fail(AviStatus::badFrameSize);
    if (file.format == VideoFileFormat::avi) {
        auto target = std::make_unique<AviTarget>(layout);
        if (!target->open(file)) return fail(AviStatus::cannotCreate);
        if (status) *status = AviStatus::ok;
        return target;
    }
    SerLayout ser;
    ser.colourId = layout.colourId;
    ser.width = layout.width;
    ser.height = layout.height;
    ser.pixelDepth = layout.pixelDepth;
    ser.startUtcTicks = file.startUtcTicks;
    ser.instrument = "Nightjar";
    std::unique_ptr<SerWriter> writer = SerWriter::create(file.path, ser, status);
    if (!writer) return nullptr;
    return std::make_unique<SerTarget>(std::move(writer));
}

VideoRecorder::VideoRecorder(std::unique_ptr<RecordingTarget> target, const StreamLayout& layout,
                             const RecorderLimits& limits)
    : target_(std::move(target)), layout_(layout), limits_(limits) {
    frameBytes_ = layout_.frameBytes();
    // The memory budget becomes a number of slots: 256,000,000 bytes with frames of 2,000,000 give
    // 128. At least two let one fill while the other is written, and the divisor of at least 1
    // guards against an empty layout.
    maxQueued_ = std::clamp<std::size_t>(limits_.queueBytes / std::max<std::size_t>(frameBytes_, 1),
                                         2, 4096);
    // Started last, because writeLoop uses the members at once.
    writer_ = std::thread([this] { writeLoop(); });
}

VideoRecorder::~VideoRecorder() {
    finish();
}

// Runs on the thread that delivers the frames and never waits for the disk. The data is copied
// before returning, as the caller may reuse its buffer.
void VideoRecorder::onFrame(const StreamFrame& frame) {
    std::unique_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || frame.bytes != frameBytes_) return;
        lastArrival_ = std::chrono::steady_clock::now();
        if (taken_ == 0) startTicks_ = frame.utcTicks;
        // The time limit goes by the frames' own stamps, counted from the first one. With a limit
        // of 10 s, a frame stamped exactly 10 s after it is no longer taken.
        if (limits_.maxSeconds > 0 &&
            static_cast<double>(frame.utcTicks - startTicks_) >=
                limits_.maxSeconds * static_cast<double>(serTicksPerSecond)) {
            closed_ = true;
            counts_.limitReached = true;
            return;
        }
        ++counts_.arrived;
        if (!free_.empty()) {
            slot = std::move(free_.back());
            free_.pop_back();
        } else if (slotsMade_ < maxQueued_) {
            ++slotsMade_;
        } else {
            ++counts_.dropped;
            return;
        }
        // The frame that reaches the limit is still recorded; the ones after it are refused. A
        // limit of 0 means none.
        if (++taken_ == limits_.maxFrames && limits_.maxFrames > 0) {
            closed_ = true;
            counts_.limitReached = true;
        }
    }
    // The copy is made outside the lock: the slot is ours until queued.
    if (!slot) slot = std::make_unique<Slot>();
    slot->data.resize(frameBytes_);
    std::memcpy(slot->data.data(), frame.data, frameBytes_);
    slot->ticks = frame.utcTicks;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(slot));
    }
    wake_.notify_one();
}

// A stop request does not end the loop while frames are queued. The lock is released around the
// write so that onFrame can go on queueing meanwhile.
void VideoRecorder::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, all written
        std::unique_ptr<Slot> slot = std::move(queue_.front());
        queue_.pop_front();
        const bool failed = counts_.writeFailed;
        lock.unlock();
        const AviStatus status =
            failed ? AviStatus::writeFailed
                   : target_->write(slot->data.data(), slot->data.size(), slot->ticks);
        lock.lock();
        if (failed) {
            // The disk gave up: what was queued behind it is lost.
            ++counts_.dropped;
        } else if (status != AviStatus::ok) {
            counts_.writeFailed = true;
            counts_.error = target_->error();
            // Closing the intake makes over() true, which tells the owner to end the recording.
            closed_ = true;
            ++counts_.dropped;
        } else {
            if (counts_.written++ == 0) counts_.firstTicks = slot->ticks;
            counts_.lastTicks = slot->ticks;
            counts_.bytesWritten += slot->data.size();
        }
        // The slot goes back whatever became of the frame, otherwise the pool would shrink.
        free_.push_back(std::move(slot));
    }
}

RecorderCounts VideoRecorder::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

// Time since the last frame of the right size that came while the intake was open; it keeps
// growing once the recording is closed.
double VideoRecorder::idleSeconds() const {
    std::lock_guard lock(mutex_);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastArrival_).count();
}

bool VideoRecorder::over() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

// May be called again, as the destructor does: later calls return the stored result.
AviStatus VideoRecorder::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return result_;
        finished_ = true;
        closed_ = true;
        stopping_ = true;
    }
    wake_.notify_one();
    // Joined without the mutex, which the writer needs to empty the queue; holding it would block
    // both threads. The target is completed only after the join, so no write can follow.
    if (writer_.joinable()) writer_.join();
    result_ = target_->finish();
    return result_;
}

}  // namespace nj::sources
