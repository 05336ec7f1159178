#pragma once
// A serial port as a byte stream with two output control lines. Protocol
// code (camera lines, mount command sets) takes this interface; tests give
// it a scripted stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nj::ports {

// Read time-outs in the classic form: a read ends when no byte arrived for
// intervalMs (0: no interval limit) or when the total of perByteMs times the
// bytes asked for plus constantMs has passed. All zero: return what is
// already waiting without blocking.
struct ReadTimeouts {
    int intervalMs = 0;
    int perByteMs = 0;
    int constantMs = 0;
};

class SerialStream {
  public:
    virtual ~SerialStream() = default;

    virtual bool isOpen() const = 0;
    // True when every byte was handed to the port.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // Reads up to buffer.size() bytes within the read time-outs; the count
    // read, or -1 when the port failed.
    virtual int read(std::span<std::uint8_t> buffer) = 0;
    virtual void setReadTimeouts(const ReadTimeouts& timeouts) = 0;
    // Lets written bytes go out (bounded) and drops unread input.
    virtual void flush() = 0;
    // Lets written bytes go out (bounded) and keeps what has arrived, so that
    // an answer the peer sends at once is not lost.
    virtual void drain() {}
    // Asserts (on) or clears a control line; false when the port refused.
    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;
    virtual void close() = 0;
    // Why the last operation failed, for messages and the log.
    virtual std::string lastError() const = 0;
    // A line to a mount the program simulates, which goes when its sky goes.
    virtual bool simulatedMount() const { return false; }
};

}  // namespace nj::ports
