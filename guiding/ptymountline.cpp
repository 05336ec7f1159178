#include "guiding/ptymountline.h"

namespace nj::guiding {

namespace {

// How long a write waits for the mount to take its bytes in (real time); it
// takes them within a millisecond unless the peer has stopped.
constexpr int takeInLimitMs = 1000;

}  // namespace

bool PtyMountLine::write(std::span<const std::uint8_t> bytes) {
    if (stampNow_) stampNow_();
    const std::uint64_t before = peer_.bytesTakenIn();
    if (!port_->write(bytes)) return false;
    // The bytes are on the line either way; a peer that has stopped simply
    // never answers.
    peer_.waitUntilTakenIn(before + bytes.size(), takeInLimitMs);
    return true;
}

}  // namespace nj::guiding
