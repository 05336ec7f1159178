#include "sources/sanescanner.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sane/sane.h>

#include <chrono>
#include <cstring>
#include <mutex>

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

// Errors after which the device cannot be expected to answer again.
bool meansGone(SANE_Status status) {
    return status == SANE_STATUS_IO_ERROR || status == SANE_STATUS_ACCESS_DENIED ||
           status == SANE_STATUS_JAMMED || status == SANE_STATUS_NO_DOCS ||
           status == SANE_STATUS_COVER_OPEN;
}

// One channel value of 8 bits from a sample of the given depth.
std::uint8_t sample8(const std::vector<std::uint8_t>& data, std::size_t index, int depth) {
    if (depth == 16) return data[index * 2 + 1];  // little-endian: the high byte
    return data[index];
}

}  // namespace

SaneSession::SaneSession() {
    std::lock_guard<std::mutex> lock(sessionMutex);
    if (sessionCount == 0) {
        SANE_Int version = 0;
        ok_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
        if (!ok_) return;
    }
    ok_ = true;
    ++sessionCount;
}

SaneSession::~SaneSession() {
    std::lock_guard<std::mutex> lock(sessionMutex);
    if (!ok_) return;
    if (--sessionCount == 0) sane_exit();
}

std::vector<SaneDeviceInfo> listSaneDevices() {
    std::vector<SaneDeviceInfo> devices;
    SaneSession session;
    if (!session.ok()) return devices;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return devices;
    for (; *list; ++list)
        devices.push_back({(*list)->name, std::string((*list)->vendor) + " " + (*list)->model});
    return devices;
}

bool SaneScanner::open(const std::string& name) {
    close();
    error_.clear();
    session_ = std::make_unique<SaneSession>();
    SANE_Handle handle = nullptr;
    const SANE_Status status =
        session_->ok() ? sane_open(name.c_str(), &handle) : SANE_STATUS_INVAL;
    if (status != SANE_STATUS_GOOD) {
        error_ = sane_strstatus(status);
        session_.reset();
        return false;
    }
    handle_ = handle;
    return true;
}

void SaneScanner::close() {
    if (handle_) sane_close(static_cast<SANE_Handle>(handle_));
    handle_ = nullptr;
    session_.reset();
}

SaneOutcome SaneScanner::acquire(VideoFrame& into, int timeoutMs) {
    if (!handle_) return SaneOutcome::failed;
    auto* handle = static_cast<SANE_Handle>(handle_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto fail = [&](SANE_Status status) {
        sane_cancel(handle);
        error_ = sane_strstatus(status);
        return meansGone(status) ? SaneOutcome::deviceGone : SaneOutcome::failed;
    };
    // Three-pass devices send red, green and blue as separate frames.
    std::vector<std::uint8_t> planes[3];
    SANE_Parameters p{};
    bool colour = false;
    for (;;) {
        SANE_Status status = sane_start(handle);
        if (status != SANE_STATUS_GOOD) return fail(status);
        if ((status = sane_get_parameters(handle, &p)) != SANE_STATUS_GOOD) return fail(status);
        if (p.lines <= 0 || p.pixels_per_line <= 0 || (p.depth != 8 && p.depth != 16)) {
            sane_cancel(handle);
            error_ = "unsupported image layout";
            return SaneOutcome::failed;
        }
        std::vector<std::uint8_t> data(static_cast<std::size_t>(p.bytes_per_line) * p.lines);
        std::size_t filled = 0;
        SANE_Int got = 0;
        while (filled < data.size()) {
            if (std::chrono::steady_clock::now() > deadline) {
                sane_cancel(handle);
                error_ = "the device did not deliver in time";
                return SaneOutcome::timedOut;
            }
            status = sane_read(handle, data.data() + filled,
                               static_cast<SANE_Int>(data.size() - filled), &got);
            if (status == SANE_STATUS_EOF) break;
            if (status != SANE_STATUS_GOOD) return fail(status);
            filled += static_cast<std::size_t>(got);
        }
        if (filled < data.size()) return fail(SANE_STATUS_IO_ERROR);  // short image
        const int slot = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
        colour = p.format != SANE_FRAME_GRAY;
        planes[p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB ? 0 : slot] =
            std::move(data);
        if (p.last_frame) break;
    }
    sane_cancel(handle);  // ends the scan so the next one can start
    const int w = p.pixels_per_line;
    const int h = p.lines;
    VideoFrame frame;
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
    frame.sequence = into.sequence + 1;
    into = std::move(frame);
    return SaneOutcome::ok;
}

}  // namespace nj::sources
