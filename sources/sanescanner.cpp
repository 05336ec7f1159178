#include "sources/sanescanner.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sane/sane.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

// SANE backends run their reader as a thread (sanei_thread) that asks for
// asynchronous cancellation, and sane_cancel cancels it and joins it. A
// reader cancelled at an arbitrary instruction can be inside malloc or free:
// its heap arena stays locked, the thread cannot finish its own exit (which
// frees through that arena) and the join inside sane_cancel waits for ever,
// with the window thread in it. That happens whenever a scan is cancelled
// while its reader is starting or ending: an error right after sane_start,
// Escape, or the end of a small image.
//
// This definition (exported from the executable, see CMakeLists.txt, so that
// backends loaded at run time find it before the system's) keeps every
// cancellation deferred: a reader ends at its next cancellation point (its
// read, write or sleep), never inside the allocator.
extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int type, int* old) {
    using SetCancelType = int (*)(int, int*);
    static const auto system =
        reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!system) return 0;
    return system(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, old);
}

namespace nj::sources {

namespace {

std::mutex sessionMutex;
int sessionCount = 0;

// How often the waiting side looks up from the window's events.
constexpr int workerPollMs = 10;

// Errors after which the device cannot be expected to answer again.
bool meansGone(SANE_Status status) {
    // Other errors, SANE_STATUS_DEVICE_BUSY among them, come out of acquire as failed, not
    // deviceGone.
    return status == SANE_STATUS_IO_ERROR || status == SANE_STATUS_ACCESS_DENIED ||
           status == SANE_STATUS_JAMMED || status == SANE_STATUS_NO_DOCS ||
           status == SANE_STATUS_COVER_OPEN;
}

// One channel value of 8 bits from a sample of the given depth.
std::uint8_t sample8(const std::vector<std::uint8_t>& data, std::size_t index, int depth) {
    // index counts samples, not bytes: sample 5 of 16-bit data is the byte at 11.
    if (depth == 16) return data[index * 2 + 1];  // little-endian: the high byte
    return data[index];
}

}  // namespace

SaneSession::SaneSession() {
    std::lock_guard<std::mutex> lock(sessionMutex);
    if (sessionCount == 0) {
        SANE_Int version = 0;
        ok_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
        // The count stays 0 after a failed start, so the next session tries sane_init again.
        if (!ok_) return;
    }
    ok_ = true;
    ++sessionCount;
}

SaneSession::~SaneSession() {
    std::lock_guard<std::mutex> lock(sessionMutex);
    // A session that never started was not counted, so it must not lower the count for the others.
    if (!ok_) return;
    if (--sessionCount == 0) sane_exit();
}

std::vector<SaneDeviceInfo> listSaneDevices() {
    std::vector<SaneDeviceInfo> devices;
    SaneSession session;
    if (!session.ok()) return devices;
    const SANE_Device** list = nullptr;
    // SANE_TRUE asks for devices attached to this machine only; a null pointer ends the list.
    if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return devices;
    // The list belongs to the library, so the texts are copied while session still keeps it
    // started.
    for (; *list; ++list)
        devices.push_back({(*list)->name, std::string((*list)->vendor) + " " + (*list)->model});
    return devices;
}

struct SaneDevice {
    std::unique_ptr<SaneSession> session;
    SANE_Handle handle = nullptr;
    ~SaneDevice() {
        if (handle) sane_close(handle);
    }
};

bool SaneScanner::open(const std::string& name) {
    close();
    error_.clear();
    auto device = std::make_shared<SaneDevice>();
    device->session = std::make_unique<SaneSession>();
    SANE_Handle handle = nullptr;
    const SANE_Status status =
        device->session->ok() ? sane_open(name.c_str(), &handle) : SANE_STATUS_INVAL;
    if (status != SANE_STATUS_GOOD) {
        error_ = sane_strstatus(status);
        return false;
    }
    device->handle = handle;
    device_ = std::move(device);
    return true;
}

void SaneScanner::close() {
    device_.reset();  // closed now, or when a scan left running ends
}

namespace {

// One scan on its worker. Exactly one sane_cancel ends it: the worker's at
// its end, or the one sent from outside while the worker is stuck in the
// device (which SANE allows).
struct SaneJob {
    std::shared_ptr<SaneDevice> device;  // the worker's hold, let go when it ends
    SANE_Handle handle = nullptr;
    std::chrono::steady_clock::time_point deadline;
    std::atomic<bool> stop{false};
    std::atomic<bool> cancelSent{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;         // under mutex: nothing of the scan runs any more
    bool cancelEnded = false;  // under mutex: the one cancel has returned
    SaneOutcome outcome = SaneOutcome::failed;
    VideoFrame frame;
    std::string error;

    void cancelOnce() {
        if (cancelSent.exchange(true)) return;
        sane_cancel(handle);
        std::lock_guard<std::mutex> lock(mutex);
        cancelEnded = true;
        ended.notify_all();
    }
    // The worker's last step: once a cancel sent from outside has returned,
    // it lets go of the device (closing it when the waiting side has left
    // it) before it says it has ended, so that the waiting side never opens
    // or closes the device while the worker still uses it.
    void finish() {
        {
            std::unique_lock<std::mutex> lock(mutex);
            ended.wait(lock, [this] { return !cancelSent || cancelEnded; });
        }
        device.reset();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    }
    // True once nothing of this scan runs any more.
    bool waitDone(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
    void scan();
};

void SaneJob::scan() {
    auto fail = [&](SANE_Status status) {
        cancelOnce();
        error = sane_strstatus(status);
        return meansGone(status) ? SaneOutcome::deviceGone : SaneOutcome::failed;
    };
    auto stopped = [&] {
        cancelOnce();
        const bool late = std::chrono::steady_clock::now() > deadline;
        error = late ? "the device did not deliver in time" : "the scan was cancelled";
        return late ? SaneOutcome::timedOut : SaneOutcome::cancelled;
    };
    // Three-pass devices send red, green and blue as separate frames.
    std::vector<std::uint8_t> planes[3];
    SANE_Parameters p{};
    bool colour = false;
    for (;;) {
        SANE_Status status = sane_start(handle);
        if (stop) {
            outcome = stopped();
            return;
        }
        if (status != SANE_STATUS_GOOD) {
            outcome = fail(status);
            return;
        }
        if ((status = sane_get_parameters(handle, &p)) != SANE_STATUS_GOOD) {
            outcome = fail(status);
            return;
        }
        if (p.lines <= 0 || p.pixels_per_line <= 0 || (p.depth != 8 && p.depth != 16)) {
            cancelOnce();
            error = "unsupported image layout";
            outcome = SaneOutcome::failed;
            return;
        }
        std::vector<std::uint8_t> data(static_cast<std::size_t>(p.bytes_per_line) * p.lines);
        std::size_t filled = 0;
        SANE_Int got = 0;
        while (filled < data.size()) {
            if (stop || std::chrono::steady_clock::now() > deadline) {
                outcome = stopped();
                return;
            }
            status = sane_read(handle, data.data() + filled,
                               static_cast<SANE_Int>(data.size() - filled), &got);
            if (stop) {
                outcome = stopped();
                return;
            }
            if (status == SANE_STATUS_EOF) break;
            if (status != SANE_STATUS_GOOD) {
                outcome = fail(status);
                return;
            }
            filled += static_cast<std::size_t>(got);
        }
        if (filled < data.size()) {  // short image
            outcome = fail(SANE_STATUS_IO_ERROR);
            return;
        }
        const int slot = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
        colour = p.format != SANE_FRAME_GRAY;
        planes[p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB ? 0 : slot] =
            std::move(data);
        if (p.last_frame) break;
    }
    cancelOnce();  // ends the scan so the next one can start
    const int w = p.pixels_per_line;
    const int h = p.lines;
    frame.width = w;
    frame.height = h;
    frame.bitsPerPixel = colour ? 24 : 8;
    frame.pixels.resize(static_cast<std::size_t>(w) * h * (colour ? 3 : 1));
    const auto bpl = static_cast<std::size_t>(p.bytes_per_line);
    const int bytesPerSample = p.depth / 8;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t out = (static_cast<std::size_t>(y) * w + x) * (colour ? 3 : 1);
            if (!colour) {
                frame.pixels[out] = sample8(planes[0], (y * bpl) / bytesPerSample + x, p.depth);
            } else if (p.format == SANE_FRAME_RGB) {
                for (int c = 0; c < 3; ++c)  // RGB in, BGR out
                    frame.pixels[out + 2 - c] =
                        sample8(planes[0], (y * bpl) / bytesPerSample + x * 3 + c, p.depth);
            } else {
                for (int c = 0; c < 3; ++c)
                    frame.pixels[out + 2 - c] =
                        planes[c].empty()
                            ? 0
                            : sample8(planes[c], (y * bpl) / bytesPerSample + x, p.depth);
            }
        }
    }
    outcome = SaneOutcome::ok;
}

}  // namespace

SaneOutcome SaneScanner::acquire(VideoFrame& into, int timeoutMs,
                                 const std::function<bool()>& wait) {
    if (!device_) return SaneOutcome::failed;
    auto job = std::make_shared<SaneJob>();
    job->device = device_;
    job->handle = device_->handle;
    job->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The worker holds the job, and so the device, until the scan has ended,
    // even when this side has stopped waiting for it.
    std::thread([job] {
        job->scan();
        job->finish();
    }).detach();

    std::optional<std::chrono::steady_clock::time_point> givenUpAt;
    while (!job->waitDone(workerPollMs)) {
        const auto now = std::chrono::steady_clock::now();
        const bool keepWaiting = wait();
        if (!givenUpAt && (!keepWaiting || now > job->deadline)) {
            // Between reads the worker sees the flag; inside a read that
            // does not return, the cancel sent from here ends it.
            job->stop = true;
            givenUpAt = now;
            std::thread([job] { job->cancelOnce(); }).detach();
        }
        if (givenUpAt && now - *givenUpAt > std::chrono::milliseconds(cancelGraceMs)) {
            // The device does not answer: it is left to the scan, which
            // closes it if it ever ends.
            device_.reset();
            error_ = "the device did not end the scan";
            return SaneOutcome::deviceGone;
        }
    }
    error_ = job->error;
    if (job->outcome != SaneOutcome::ok) return job->outcome;
    job->frame.sequence = into.sequence + 1;
    into = std::move(job->frame);
    return SaneOutcome::ok;
}

}  // namespace nj::sources
