#pragma once
// Stand-in ports for tests of anything that drives port lines or talks over
// a serial line: they record what was written (with the time of a clock,
// when given one) and answer from a script.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/clocks.h"
#include "ports/portfactory.h"

namespace nj::ports {

struct TimedByte {
    std::int64_t clockMs = 0;
    std::uint8_t value = 0;
    bool operator==(const TimedByte&) const = default;
};

// What a fake port records and how it misbehaves; shared with the test so
// that it survives the port object.
struct FakeParallelLog {
    std::vector<TimedByte> writes;
    int claims = 0;
    bool refuseClaim = false;
    int busyClaims = 0;  // claims refused next because another program holds the port
    bool failWrites = false;
};

class FakeParallelPort : public ParallelPort {
  public:
    FakeParallelPort(std::shared_ptr<FakeParallelLog> log, const host::Clocks* clocks)
        : log_(std::move(log)), clocks_(clocks) {}
    bool claim() override;
    bool claimed() const override { return claimed_; }
    bool busy() const override { return busy_; }
    bool writeData(std::uint8_t value) override;
    std::string lastError() const override { return error_; }

  private:
    std::shared_ptr<FakeParallelLog> log_;
    const host::Clocks* clocks_;
    bool claimed_ = false;
    bool busy_ = false;
    std::string error_;
};

inline std::ostream& operator<<(std::ostream& out, const TimedByte& b) {
    return out << b.clockMs << " ms: " << static_cast<int>(b.value);
}

struct LineChange {
    std::int64_t clockMs = 0;
    char line = 'D';  // 'D' DTR, 'R' RTS
    bool on = false;
    bool operator==(const LineChange&) const = default;
};

struct FakeSerialLog {
    std::vector<std::uint8_t> written;
    std::vector<LineChange> lines;
    std::deque<std::uint8_t> replies;  // what reads return, in order
    int flushes = 0;
    bool closed = false;
    bool failLines = false;
    bool failWrites = false;
};

// A serial stream with canned replies.
class ScriptedSerialStream : public SerialStream {
  public:
    ScriptedSerialStream(std::shared_ptr<FakeSerialLog> log, const host::Clocks* clocks)
        : log_(std::move(log)), clocks_(clocks) {}
    bool isOpen() const override { return !log_->closed; }
    bool write(std::span<const std::uint8_t> bytes) override;
    int read(std::span<std::uint8_t> buffer) override;
    void setReadTimeouts(const ReadTimeouts& timeouts) override { timeouts_ = timeouts; }
    void flush() override { ++log_->flushes; }
    bool setDtr(bool on) override { return setLine('D', on); }
    bool setRts(bool on) override { return setLine('R', on); }
    void close() override { log_->closed = true; }
    std::string lastError() const override { return error_; }
    const ReadTimeouts& timeouts() const { return timeouts_; }

  private:
    bool setLine(char line, bool on);

    std::shared_ptr<FakeSerialLog> log_;
    const host::Clocks* clocks_;
    ReadTimeouts timeouts_;
    std::string error_;
};

inline std::ostream& operator<<(std::ostream& out, const LineChange& c) {
    return out << c.clockMs << " ms: " << (c.line == 'D' ? "DTR " : "RTS ")
               << (c.on ? "on" : "off");
}

// Hands out fake ports by device path and keeps their logs.
class FakePortFactory : public PortFactory {
  public:
    explicit FakePortFactory(const host::Clocks* clocks = nullptr) : clocks_(clocks) {}

    std::shared_ptr<FakeParallelLog> parallel(const std::string& device);
    std::shared_ptr<FakeSerialLog> serial(const std::string& device);
    // The next openSerial of this device fails at this step.
    void failSerialOpen(const std::string& device, SerialOpenError error) {
        serialFailures_[device] = error;
    }

    std::unique_ptr<ParallelPort> openParallel(const std::string& device) override;
    SerialOpenResult openSerial(const std::string& device) override;

    std::vector<std::string> opened;  // every device asked for, in order

  private:
    const host::Clocks* clocks_;
    std::map<std::string, std::shared_ptr<FakeParallelLog>> parallel_;
    std::map<std::string, std::shared_ptr<FakeSerialLog>> serial_;
    std::map<std::string, SerialOpenError> serialFailures_;
};

}  // namespace nj::ports
