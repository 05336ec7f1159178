#pragma once
// A byte stream between the two programs. The bridge protocol takes this
// interface; the socket gives the real one, tests give one in memory.
#include <cstdint>
#include <span>

namespace nj::remote {

class BridgeStream {
  public:
    virtual ~BridgeStream() = default;
    // True when every byte was handed on.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // Waits up to timeoutMs for bytes: the count read, 0 when none came in
    // time, -1 when the other end closed or the stream failed.
    virtual int read(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
};

}  // namespace nj::remote
