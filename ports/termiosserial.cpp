#include "ports/termiosserial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace nj::ports {

namespace {

// A write that cannot go out within this time counts as a failed port: a
// capture step must never hang on a dead adapter.
constexpr int writeTimeoutMs = 2000;
// How long flush() lets queued output drain before dropping it.
constexpr int drainPolls = 50;
constexpr int drainPollMs = 10;

std::string describe(const std::string& device, const char* what, int error) {
    return device + ": " + what + ": " + std::strerror(error);
}

bool applySettings(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B9600) != 0 || cfsetospeed(&tio, B9600) != 0) return false;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

SerialOpenResult TermiosSerial::open(const std::string& device) {
    SerialOpenResult result;
    // Non-blocking, so that neither the open nor a later write waits on
    // carrier or a full queue; time-outs are kept with poll().
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = SerialOpenError::openFailed;
        result.detail = describe(device, "open", errno);
        return result;
    }
    // A program that has the port open already is not stopped by TIOCEXCL;
    // the ones that lock it, as serial programs do, are found by the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        result.error = SerialOpenError::openFailed;
        result.detail = error == EWOULDBLOCK
                            ? device + ": open: the port is in use by another program"
                            : describe(device, "lock", error);
        ::close(fd);
        return result;
    }
    // Exclusive: a second open of the same device (by anyone but root) fails.
    if (ioctl(fd, TIOCEXCL) != 0 || !applySettings(fd)) {
        result.error = SerialOpenError::settingsFailed;
        result.detail = describe(device, "settings", errno);
        ::close(fd);
        return result;
    }
    result.stream.reset(new TermiosSerial(fd, device));
    return result;
}

TermiosSerial::~TermiosSerial() {
    close();
}

void TermiosSerial::fail(const char* what) {
    lastError_ = describe(device_, what, errno);
}

bool TermiosSerial::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail("write");
            return false;
        }
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, writeTimeoutMs);
        if (ready == 0) {
            lastError_ = device_ + ": write: timed out";
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            fail("write");
            return false;
        }
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            lastError_ = device_ + ": write: the device hung up";
            return false;
        }
    }
    return true;
}

int TermiosSerial::read(std::span<std::uint8_t> buffer) {
    if (fd_ < 0) return -1;
    // Device time-outs are real time whatever clock the program runs on.
    using Clock = std::chrono::steady_clock;
    const bool totalLimit = timeouts_.perByteMs > 0 || timeouts_.constantMs > 0;
    const Clock::time_point deadline =
        Clock::now() +
        std::chrono::milliseconds(timeouts_.perByteMs * static_cast<long>(buffer.size()) +
                                  timeouts_.constantMs);
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + got, buffer.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail("read");
            return -1;
        }
        // Nothing waiting. Without a total limit the interval also bounds
        // the wait for the first byte, so that a read never blocks for good.
        long waitMs = timeouts_.intervalMs;
        if (totalLimit) {
            const long leftMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            waitMs = (got > 0 && timeouts_.intervalMs > 0) ? std::min(waitMs, leftMs) : leftMs;
        }
        if (waitMs <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(waitMs));
        if (ready < 0) {
            if (errno == EINTR) continue;
            fail("read");
            return -1;
        }
        if (ready == 0) {
            if (!totalLimit || got > 0) break;  // the interval passed without a byte
            continue;                           // the loop finds the total used up
        }
        if (p.revents & (POLLERR | POLLNVAL)) {
            lastError_ = device_ + ": read: the device failed";
            return -1;
        }
        if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) break;
    }
    return static_cast<int>(got);
}

void TermiosSerial::flush() {
    if (fd_ < 0) return;
    drain();
    tcflush(fd_, TCIOFLUSH);
}

void TermiosSerial::drain() {
    if (fd_ < 0) return;
    for (int i = 0; i < drainPolls; ++i) {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
        poll(nullptr, 0, drainPollMs);
    }
}

bool TermiosSerial::setLine(int line, bool on) {
    if (fd_ < 0) return false;
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0) {
        fail(line == TIOCM_DTR ? "DTR" : "RTS");
        return false;
    }
    return true;
}

bool TermiosSerial::setDtr(bool on) {
    return setLine(TIOCM_DTR, on);
}

bool TermiosSerial::setRts(bool on) {
    return setLine(TIOCM_RTS, on);
}

void TermiosSerial::close() {
    if (fd_ < 0) return;
    // The exclusive flag belongs to the terminal, not to this descriptor: on
    // a terminal that outlives us (a pseudo-terminal) it would lock everyone
    // else out after we are gone.
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace nj::ports
