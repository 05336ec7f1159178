#include "ports/ppdevport.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "ports/timelimitedcall.h"

namespace nj::ports {

PpdevPort::~PpdevPort() {
    if (fd_ < 0) return;
    if (claimed_) ioctl(fd_, PPRELEASE);
    ::close(fd_);
}

void PpdevPort::fail(const char* what) {
    lastError_ = device_ + ": " + what + ": " + std::strerror(errno);
}

bool PpdevPort::claim() {
    if (claimed_) return true;
    if (fd_ < 0) {
        fd_ = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            fail("open");
            return false;
        }
    }
    // PPCLAIM sleeps until the port is free, for ever if its holder never
    // lets go: the attempt is cut short and the caller may try again.
    busy_ = false;
    if (callWithTimeLimit(claimAttemptMs, [this] { return ioctl(fd_, PPCLAIM); }) != 0) {
        if (errno == ETIMEDOUT) {
            busy_ = true;
            lastError_ = device_ + ": claim: the port is in use by another program";
            return false;
        }
        fail("claim");
        // Open again on the next attempt: the user may fix permissions meanwhile.
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    claimed_ = true;
    return true;
}

bool PpdevPort::writeData(std::uint8_t value) {
    if (!claimed_) {
        lastError_ = device_ + ": not claimed";
        return false;
    }
    unsigned char byte = value;
    if (ioctl(fd_, PPWDATA, &byte) != 0) {
        fail("write");
        return false;
    }
    return true;
}

}  // namespace nj::ports
