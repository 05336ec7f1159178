/*
 * Serves a simulated mount over a pseudo-terminal from a thread of its own. start() sets up the
 * descriptors and launches serve(), which passes arriving bytes to the mount and writes back its
 * replies. The mutex guards the mount, the atomic taken_ tells waiting threads how far serve() has
 * got, and a byte in the stop pipe ends the loop.
 */
#include "guiding/ptymountpeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace nj::guiding {

PtyMountPeer::PtyMountPeer(MountSimulator& mount, std::function<double()> clock)
    : mount_(mount), clock_(std::move(clock)) {}

// The thread must be joined before the descriptors are closed, since serve() polls and reads them
// until it returns. After a failed start() there is no thread, and descriptors still at -1 are
// skipped.
PtyMountPeer::~PtyMountPeer() {
    if (thread_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {master_, slaveHold_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

bool PtyMountPeer::start() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error_ = std::string("pseudo-terminal name: ") + std::strerror(errno);
        return false;
    }
    path_ = name;
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ >= 0) {
        // Raw until the program sets the line up itself, so nothing is echoed.
        termios t{};
        if (tcgetattr(slaveHold_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slaveHold_, TCSANOW, &t);
        }
    }
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Started last, so that serve() finds every descriptor in place.
    thread_ = std::thread([this] { serve(); });
    return true;
}

void PtyMountPeer::serve() {
    std::vector<std::uint8_t> buffer(256);
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the data, so a stop request wins over bytes still unread.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) {
            // Nobody on the far side (cannot happen while slaveHold_ is open).
            poll(nullptr, 0, 20);
            continue;
        }
        const ssize_t n = ::read(master_, buffer.data(), buffer.size());
        if (n <= 0) continue;
        std::string reply;
        {
            // The lock covers only the mount and the clock call. The reply delay and the writes
            // run outside it, so withMount() is not held up by a slow answer.
            std::lock_guard<std::mutex> lock(mutex_);
            reply = mount_.receive(std::span(buffer.data(), static_cast<std::size_t>(n)), clock_());
        }
        if (!reply.empty()) {
            if (const int delay = replyDelayMs_.load(); delay > 0) poll(nullptr, 0, delay);
            // A write may accept only part of the reply, so the loop carries on from where it
            // stopped.
            for (std::size_t done = 0; done < reply.size();) {
                const ssize_t w = ::write(master_, reply.data() + done, reply.size() - done);
                if (w <= 0) break;
                done += static_cast<std::size_t>(w);
            }
        }
        // Counted only after the reply was written, so a thread released by waitUntilTakenIn() can
        // already find the answer on the line. A reply delay therefore lengthens that wait.
        taken_ += static_cast<std::uint64_t>(n);
    }
}

// count is a total since the start, not a number of further bytes: with 10 taken in and 4 more
// written, wait for 14. The steady clock keeps the limit right when the system time is changed.
bool PtyMountPeer::waitUntilTakenIn(std::uint64_t count, int limitMs) const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (taken_.load() < count) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        poll(nullptr, 0, 1);
    }
    return true;
}

}  // namespace nj::guiding
