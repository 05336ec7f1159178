#pragma once
// A serial port through termios: exclusive, raw, 9600 8N1, no flow control.
#include <string>

#include "ports/portfactory.h"
#include "ports/serialstream.h"

namespace nj::ports {

class TermiosSerial : public SerialStream {
  public:
    // Opens and sets up the device; the result says which step failed.
    static SerialOpenResult open(const std::string& device);

    ~TermiosSerial() override;
    TermiosSerial(const TermiosSerial&) = delete;
    TermiosSerial& operator=(const TermiosSerial&) = delete;

    bool isOpen() const override { return fd_ >= 0; }
    bool write(std::span<const std::uint8_t> bytes) override;
    int read(std::span<std::uint8_t> buffer) override;
    void setReadTimeouts(const ReadTimeouts& timeouts) override { timeouts_ = timeouts; }
    void flush() override;
    void drain() override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    void close() override;
    std::string lastError() const override { return lastError_; }

    int fileDescriptor() const { return fd_; }

  private:
    TermiosSerial(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}
    bool setLine(int line, bool on);
    void fail(const char* what);

    int fd_ = -1;
    std::string device_;
    ReadTimeouts timeouts_;
    std::string lastError_;
};

}  // namespace nj::ports
