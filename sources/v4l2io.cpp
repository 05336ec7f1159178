/*
 * Passes V4L2 device access on to the Linux system calls, translating their results into one
 * convention: negative errno values for failures and null for a failed mapping. Descriptors are
 * opened non-blocking, so a client waits in waitReadable and then dequeues through ioctl. No state
 * is kept between calls.
 */
#include "sources/v4l2io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace nj::sources {

namespace {

// Number after "video" in a node name; -1 for names like "video-led".
long nodeNumber(const std::string& fileName) {
    // The name must start with "video", as the caller checks; a bare "video" leaves no digits and
    // gives -1.
    const std::string digits = fileName.substr(5);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    return std::stol(digits);
}

class SystemV4l2Io : public V4l2Io {
  public:
    std::vector<std::string> listVideoNodes() override {
        std::vector<std::pair<long, std::string>> found;
        std::error_code ec;
        // If /dev can't be opened, ec takes the error and the list comes back empty.
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("video", 0) != 0) continue;
            const long number = nodeNumber(name);
            if (number >= 0) found.emplace_back(number, entry.path().string());
        }
        // Sorted by number, so video2 comes before video10, unlike in text order.
        std::sort(found.begin(), found.end());
        std::vector<std::string> paths;
        for (auto& [number, path] : found) paths.push_back(std::move(path));
        return paths;
    }

    int open(const std::string& path) override {
        // O_NONBLOCK makes a dequeue with no finished frame return EAGAIN instead of blocking.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }

    void close(int fd) override { ::close(fd); }

    int ioctl(int fd, unsigned long request, void* arg) override {
        int result;
        // A signal can interrupt the call before it completes; it is then repeated, so callers
        // don't see EINTR.
        do {
            result = ::ioctl(fd, request, arg);
        } while (result == -1 && errno == EINTR);
        return result == -1 ? -errno : 0;
    }

    void* mmap(int fd, std::size_t length, std::int64_t offset) override {
        void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                               static_cast<off_t>(offset));
        return address == MAP_FAILED ? nullptr : address;
    }

    void munmap(void* address, std::size_t length) override { ::munmap(address, length); }

    int waitReadable(int fd, int timeoutMs) override {
        pollfd p{fd, POLLIN, 0};
        const std::int64_t deadlineUs = monotonicUs() + std::int64_t{timeoutMs} * 1000;
        int result;
        for (;;) {
            result = ::poll(&p, 1, timeoutMs);
            if (result != -1 || errno != EINTR) break;
            // Interrupted: wait only for what is left of the time.
            const std::int64_t leftUs = deadlineUs - monotonicUs();
            // Rounded up to whole milliseconds: 400 us left becomes 1, where 0 would end the wait
            // early.
            timeoutMs = leftUs > 0 ? static_cast<int>((leftUs + 999) / 1000) : 0;
        }
        if (result < 0) return -errno;
        if (result == 0) return 0;
        // Woken without data means an error or hang-up, such as an unplugged device.
        return (p.revents & POLLIN) ? 1 : -EIO;
    }

    std::int64_t monotonicUs() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
    }
};

}  // namespace

std::unique_ptr<V4l2Io> makeSystemV4l2Io() {
    return std::make_unique<SystemV4l2Io>();
}

}  // namespace nj::sources
