#pragma once
// The few system calls a V4L2 capture device needs, behind an interface so
// that tests can put a scripted device in place of the kernel.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nj::sources {

class V4l2Io {
  public:
    virtual ~V4l2Io() = default;

    // The /dev/video* nodes, in numeric order (video2 before video10).
    virtual std::vector<std::string> listVideoNodes() = 0;
    // Opens read-write and non-blocking; a file descriptor, or -errno.
    virtual int open(const std::string& path) = 0;
    virtual void close(int fd) = 0;
    // 0 on success, -errno on failure (EINTR is retried).
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    // Shared read-write mapping of a driver buffer; nullptr on failure.
    virtual void* mmap(int fd, std::size_t length, std::int64_t offset) = 0;
    virtual void munmap(void* address, std::size_t length) = 0;
    // 1 when a frame can be dequeued, 0 after timeoutMs without one, -errno on
    // error. A signal does not cut the wait short.
    virtual int waitReadable(int fd, int timeoutMs) = 0;
    // Now on the clock of the buffers' monotonic timestamps, in microseconds.
    virtual std::int64_t monotonicUs() = 0;
};

// The kernel's V4L2 interface.
std::unique_ptr<V4l2Io> makeSystemV4l2Io();

}  // namespace nj::sources
