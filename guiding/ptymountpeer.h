#pragma once
// The simulated mount as a real peer on the far side of a pseudo-terminal:
// the program opens devicePath() like any serial port, and a thread of the
// peer reads what it writes, hands it to the mount and writes the answers
// back. The mount itself is only touched under the peer's lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "guiding/mountsimulator.h"

namespace nj::guiding {

class PtyMountPeer {
  public:
    // clock gives the time (seconds on the sky's clock) to stamp arriving
    // bytes with; it is called on the peer's thread.
    PtyMountPeer(MountSimulator& mount, std::function<double()> clock);
    ~PtyMountPeer();
    PtyMountPeer(const PtyMountPeer&) = delete;
    PtyMountPeer& operator=(const PtyMountPeer&) = delete;

    // Opens the pseudo-terminal and starts serving it; false when the
    // system has none to give (the reason in lastError()).
    bool start();
    const std::string& devicePath() const { return path_; }
    std::string lastError() const { return error_; }

    // The answers are held back this long (real time), as a slow mount does.
    void setReplyDelayMs(int ms) { replyDelayMs_ = ms; }
    // Bytes the mount has taken in (and answered) so far.
    std::uint64_t bytesTakenIn() const { return taken_; }
    // Waits (real time, at most limitMs) until the mount has taken in this
    // many bytes; false when the limit passed first.
    bool waitUntilTakenIn(std::uint64_t count, int limitMs) const;

    // Runs f on the mount under the peer's lock.
    template <class F>
    auto withMount(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(mount_);
    }

  private:
    void serve();

    MountSimulator& mount_;
    std::function<double()> clock_;
    mutable std::mutex mutex_;
    int master_ = -1;
    int slaveHold_ = -1;  // keeps the far side from hanging up between opens
    int stopPipe_[2] = {-1, -1};
    std::string path_;
    std::string error_;
    std::thread thread_;
    std::atomic<int> replyDelayMs_{0};
    std::atomic<std::uint64_t> taken_{0};
};

}  // namespace nj::guiding
