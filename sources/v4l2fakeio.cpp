/*
 * Stands in for the kernel side of V4L2: it hands out descriptors, maps buffers, and delivers
 * frames to whoever streams. Requests pass through ioctl to handle, and DQBUF goes on to dequeue
 * and fill. With a clock, frames end on a timetable, and no thread produces them: catchUp works
 * out on each wait, queue or dequeue which have ended since the last look. Without a clock, a
 * prepared frame is ready as soon as a buffer is queued. A buffer moves from queued to done to the
 * caller, and one mutex guards this state.
 */
#include "sources/v4l2fakeio.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "sources/v4l2pixels.h"

namespace nj::sources {

namespace {

const char* ioctlName(unsigned long request) {
    switch (request) {
        case VIDIOC_QUERYCAP:
            return "QUERYCAP";
        case VIDIOC_ENUM_FMT:
            return "ENUM_FMT";
        case VIDIOC_G_FMT:
            return "G_FMT";
        case VIDIOC_S_FMT:
            return "S_FMT";
        case VIDIOC_TRY_FMT:
            return "TRY_FMT";
        case VIDIOC_ENUM_FRAMESIZES:
            return "ENUM_FRAMESIZES";
        case VIDIOC_ENUM_FRAMEINTERVALS:
            return "ENUM_FRAMEINTERVALS";
        case VIDIOC_G_PARM:
            return "G_PARM";
        case VIDIOC_S_PARM:
            return "S_PARM";
        case VIDIOC_QUERYCTRL:
            return "QUERYCTRL";
        case VIDIOC_QUERY_EXT_CTRL:
            return "QUERY_EXT_CTRL";
        case VIDIOC_QUERYMENU:
            return "QUERYMENU";
        case VIDIOC_G_CTRL:
            return "G_CTRL";
        case VIDIOC_S_CTRL:
            return "S_CTRL";
        case VIDIOC_REQBUFS:
            return "REQBUFS";
        case VIDIOC_QUERYBUF:
            return "QUERYBUF";
        case VIDIOC_QBUF:
            return "QBUF";
        case VIDIOC_DQBUF:
            return "DQBUF";
        case VIDIOC_STREAMON:
            return "STREAMON";
        case VIDIOC_STREAMOFF:
            return "STREAMOFF";
        default:
            return "other";
    }
}

// Splits microseconds into the two fields, so 1234567 becomes 1 s and 234567 us. The flags are
// added to those present, so the caller must assign its own flags before this call. The source
// flag says whether the time is the start or the end of the exposure.
void stamp(v4l2_buffer& b, std::int64_t us, std::uint32_t source) {
    b.timestamp.tv_sec = us / 1000000;
    b.timestamp.tv_usec = us % 1000000;
    b.flags |= V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | source;
}

}  // namespace

FakeV4l2Device& FakeV4l2Io::addDevice(const std::string& path,
                                      std::vector<FakeV4l2Format> formats) {
    auto device = std::make_unique<FakeV4l2Device>();
    device->deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    device->formats = std::move(formats);
    // The device starts in its first format at that format's first size, so G_FMT has an answer
    // before any S_FMT.
    if (!device->formats.empty() && !device->formats.front().sizes.empty()) {
        device->pixelFormat = device->formats.front().pixelFormat;
        device->width = device->formats.front().sizes.front().first;
        device->height = device->formats.front().sizes.front().second;
    }
    // The device lives on the heap behind a unique_ptr, so the reference stays good when the map
    // grows. Adding a path again replaces its device but keeps its place in the listing.
    FakeV4l2Device& result = *device;
    if (!devices_.count(path)) order_.push_back(path);
    devices_[path] = std::move(device);
    return result;
}

// Takes no lock itself: open and unplug call it with the mutex held, and std::mutex cannot be
// locked twice by one thread.
FakeV4l2Device* FakeV4l2Io::device(const std::string& path) {
    const auto it = devices_.find(path);
    return it == devices_.end() ? nullptr : it->second.get();
}

void FakeV4l2Io::unplug(const std::string& path) {
    const std::lock_guard lock(mutex_);
    if (FakeV4l2Device* d = device(path)) d->unplugged = true;
}

std::vector<std::string> FakeV4l2Io::listVideoNodes() {
    const std::lock_guard lock(mutex_);
    return order_;
}

int FakeV4l2Io::open(const std::string& path) {
    const std::lock_guard lock(mutex_);
    FakeV4l2Device* d = device(path);
    if (!d) return -ENOENT;
    if (d->failOpen) return -EBUSY;
    // Returned as it stands, so it has to be set as a negative errno value. failOpen goes before
    // it and means busy.
    if (d->openError) return d->openError;
    ++d->openCount;
    open_[nextFd_] = d;
    return nextFd_++;
}

void FakeV4l2Io::close(int fd) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(fd);
    if (it == open_.end()) return;
    FakeV4l2Device& d = *it->second;
    // Closing releases streaming and buffers as the kernel does.
    d.streaming = false;
    d.queued.clear();
    d.done.clear();
    d.buffers.clear();
    open_.erase(it);
}

int FakeV4l2Io::ioctl(int fd, unsigned long request, void* arg) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(fd);
    if (it == open_.end()) return -EBADF;
    // Logged before the unplugged test, so the list also shows requests that failed with -ENODEV.
    // Requests on an unknown descriptor belong to no device and are not logged.
    it->second->calls.push_back(ioctlName(request));
    if (it->second->unplugged) return -ENODEV;
    return handle(*it->second, request, arg);
}

// Times are in milliseconds from the steady clock or the supplied one, and 0 when there is
// neither. It does not lock, because its callers already hold the mutex.
double FakeV4l2Io::nowMs() const {
    if (steady_)
        return std::chrono::duration<double, std::milli>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return clocks_ ? static_cast<double>(clocks_->processClockMs()) : 0.0;
}

std::int64_t FakeV4l2Io::monotonicUs() {
    const std::lock_guard lock(mutex_);
    if (steady_) return static_cast<std::int64_t>(std::floor(nowMs() * 1000.0));
    if (clocks_) return clocks_->processClockMs() * 1000;
    // Without a clock each reading is one higher than the last, and fill draws its frame stamps
    // from the same counter. A frame dequeued after a reading therefore always counts as later
    // than it.
    return ++unclockedUs_;
}

void FakeV4l2Io::sleepUntilMs(double deadlineMs, std::unique_lock<std::mutex>& lock) {
    if (!steady_) {
        // The supplied clock counts whole milliseconds, so the deadline is rounded up: waking at
        // 33 for a frame ending at 33.3 would find it unfinished. The mutex stays held during this
        // wait.
        waits_->sleepUntil(static_cast<std::int64_t>(std::ceil(deadlineMs)));
        return;
    }
    // A real sleep gives up the mutex so that other threads can use the device meanwhile. Callers
    // must check afterwards whatever may have changed.
    lock.unlock();
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::milli>(deadlineMs))));
    lock.lock();
}

void FakeV4l2Io::catchUp(FakeV4l2Device& d) {
    if (!clocked() || !d.streaming) return;
    const double interval = d.frameIntervalMs();
    const double now = nowMs();
    // Frames that ended with no buffer to go into are dropped all at once.
    if (d.queued.empty()) {
        if (!d.schedule) {
            // Without a schedule the number of ended frames follows by division, with no loop over
            // a long gap. At 40 ms per frame, 130 ms after the start floor(3.25) = 3 frames have
            // ended, so 3 is the next sequence number and those not yet counted are added as
            // dropped.
            const auto ended =
                static_cast<std::uint32_t>(std::floor((now - d.streamOnMs) / interval));
            if (ended > d.nextSequence) {
                d.droppedFrames += ended - d.nextSequence;
                d.nextSequence = ended;
            }
            return;
        }
        // A schedule may space the frames unevenly, so they have to be stepped through one by one.
        while (d.exposureStartMs(d.nextSequence) + interval <= now) {
            ++d.droppedFrames;
            ++d.nextSequence;
        }
        return;
    }
    for (double end = d.exposureStartMs(d.nextSequence) + interval; end <= now;
         end = d.exposureStartMs(d.nextSequence) + interval) {
        const std::uint32_t sequence = d.nextSequence++;
        // The queue can run dry partway through. The remaining ended frames still use up sequence
        // numbers, so the caller sees a gap, but they take nothing from the prepared frames.
        if (d.queued.empty()) {
            ++d.droppedFrames;
            continue;
        }
        FakeV4l2Frame frame;
        // Prepared frames go first, then the frame maker. With neither, the buffer is finished
        // with 0 bytes used and keeps its old contents.
        if (!d.frames.empty()) {
            frame = std::move(d.frames.front());
            d.frames.pop_front();
        } else if (d.frameMaker) {
            frame.bytes = d.frameMaker(sequence);
        }
        const std::uint32_t index = d.queued.front();
        d.queued.pop_front();
        std::vector<std::uint8_t>& buffer = d.buffers[index];
        // A frame larger than the buffer is cut to fit, and a shorter one leaves the tail of the
        // buffer unchanged. The used count tells the caller how much is valid.
        const std::size_t used = std::min(frame.bytes.size(), buffer.size());
        std::copy_n(frame.bytes.begin(), used, buffer.begin());
        d.done.push_back({index, static_cast<std::uint32_t>(used), sequence,
                          static_cast<std::int64_t>(std::llround(end * 1000.0)), frame.error});
    }
}

void* FakeV4l2Io::mmap(int fd, std::size_t length, std::int64_t offset) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(fd);
    if (it == open_.end()) return nullptr;
    FakeV4l2Device& d = *it->second;
    const std::size_t index = static_cast<std::size_t>(offset) / bufferOffsetStep;
    // The offset has to be an exact multiple of the step, as QUERYBUF gave it, and the length may
    // not exceed the buffer. Failure is a null pointer.
    if (offset % bufferOffsetStep != 0 || index >= d.buffers.size() ||
        length > d.buffers[index].size())
        return nullptr;
    // While this count is above 0, REQBUFS refuses to replace the buffers, which keeps the address
    // returned here valid.
    ++d.mappedBuffers;
    return d.buffers[index].data();
}

void FakeV4l2Io::munmap(void* address, std::size_t) {
    const std::lock_guard lock(mutex_);
    for (auto& [path, d] : devices_) {
        for (auto& b : d->buffers)
            if (b.data() == address) --d->mappedBuffers;
    }
}

int FakeV4l2Io::waitReadable(int fd, int timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto it = open_.find(fd);
    if (it == open_.end()) return -EBADF;
    FakeV4l2Device& d = *it->second;
    d.waitTimeouts.push_back(timeoutMs);
    if (d.unplugged) return -EIO;  // poll reports POLLERR for a device that is gone
    // Reports readiness although no frame is there, so that the caller goes on to DQBUF and meets
    // the -EIO. With a clock it first lets up to one frame interval pass, so repeated errors take
    // time as frames would.
    if (d.streaming && d.ioErrorDequeues > 0) {
        if (clocked())
            sleepUntilMs(nowMs() + std::min<double>(d.frameIntervalMs(), timeoutMs), lock);
        return 1;
    }
    // Without a clock nothing can become ready by waiting, so the answer comes at once whatever
    // the timeout.
    if (!clocked()) return d.streaming && !d.frames.empty() && !d.queued.empty() ? 1 : 0;

    catchUp(d);
    if (!d.done.empty()) return 1;
    const double deadline = nowMs() + std::max(timeoutMs, 0);
    if (d.streaming && !d.queued.empty()) {
        // Sleeps only until the next frame ends if that falls within the timeout. Otherwise, or
        // with no buffer queued, the whole timeout passes and the answer is 0.
        const double nextEnd = d.exposureStartMs(d.nextSequence) + d.frameIntervalMs();
        if (nextEnd <= deadline) {
            sleepUntilMs(nextEnd, lock);
            // The device may have gone meanwhile (another thread closed it).
            if (open_.find(fd) == open_.end()) return -EBADF;
            catchUp(d);
            return d.done.empty() ? 0 : 1;
        }
    }
    sleepUntilMs(deadline, lock);
    return 0;
}

int FakeV4l2Io::dequeue(FakeV4l2Device& d, void* request) {
    auto& b = *static_cast<v4l2_buffer*>(request);
    if (b.type != d.bufferType() || (d.multiPlanar && (!b.m.planes || b.length < 1)))
        return -EINVAL;
    v4l2_plane* plane = d.multiPlanar ? b.m.planes : nullptr;
    // Each simulated error uses up one count and leaves the queues alone, so frames resume once
    // the count reaches 0.
    if (d.streaming && d.ioErrorDequeues > 0) {
        --d.ioErrorDequeues;
        return -EIO;
    }
    const int result = fill(d, &b);
    if (result == 0 && plane) {
        // The multi-planar kind reports sizes per plane, the count in length.
        plane->bytesused = b.bytesused;
        // fill left the buffer's byte size in length. It has to move to the plane before length is
        // overwritten with the plane count.
        plane->length = b.length;
        plane->data_offset = 0;
        b.length = 1;
        b.m.planes = plane;
    }
    return result;
}

// Answers in single-planar terms, which dequeue then converts if needed. -EAGAIN means that no
// frame is ready, and it never waits for one.
int FakeV4l2Io::fill(FakeV4l2Device& d, void* request) {
    auto& b = *static_cast<v4l2_buffer*>(request);
    if (!d.streaming) return -EINVAL;
    if (clocked()) {
        catchUp(d);
        if (d.done.empty()) return -EAGAIN;
        const FakeV4l2Device::DoneBuffer done = d.done.front();
        d.done.pop_front();
        b.index = done.index;
        b.bytesused = done.bytesUsed;
        b.length = static_cast<std::uint32_t>(d.buffers[done.index].size());
        b.flags = done.error ? V4L2_BUF_FLAG_ERROR : 0;
        b.sequence = done.sequence;
        // Finished frames carry the time their exposure ended, so a reader has to subtract the
        // frame interval to find the start.
        stamp(b, done.timestampUs, V4L2_BUF_FLAG_TSTAMP_SRC_EOF);
        return 0;
    }
    // Without a clock the frame is copied here, at the moment of the dequeue, and needs both a
    // prepared frame and a queued buffer. The frame maker is not used on this path.
    if (d.frames.empty() || d.queued.empty()) return -EAGAIN;
    const FakeV4l2Frame frame = std::move(d.frames.front());
    d.frames.pop_front();
    const std::uint32_t index = d.queued.front();
    d.queued.pop_front();
    std::vector<std::uint8_t>& buffer = d.buffers[index];
    const std::size_t used = std::min(frame.bytes.size(), buffer.size());
    std::copy_n(frame.bytes.begin(), used, buffer.begin());
    b.index = index;
    b.bytesused = static_cast<std::uint32_t>(used);
    b.length = static_cast<std::uint32_t>(buffer.size());
    b.flags = frame.error ? V4L2_BUF_FLAG_ERROR : 0;
    b.sequence = d.nextSequence++;
    // Exposed the moment it is asked for.
    stamp(b, ++unclockedUs_, V4L2_BUF_FLAG_TSTAMP_SRC_SOE);
    return 0;
}

}  // namespace nj::sources
