#pragma once
// A parallel port through Linux ppdev (/dev/parportN). Claiming the port is
// what grants this process the right to set its pins.
#include <string>

#include "ports/parallelport.h"

namespace nj::ports {

class PpdevPort : public ParallelPort {
  public:
    static constexpr int claimAttemptMs = 50;

    // The device is opened on the first claim. A claim waits at most
    // claimAttemptMs for another program to let go of the port.
    explicit PpdevPort(std::string device) : device_(std::move(device)) {}
    ~PpdevPort() override;
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    bool claim() override;
    bool claimed() const override { return claimed_; }
    bool busy() const override { return busy_; }
    bool writeData(std::uint8_t value) override;
    std::string lastError() const override { return lastError_; }

    const std::string& device() const { return device_; }

  private:
    void fail(const char* what);

    std::string device_;
    int fd_ = -1;
    bool claimed_ = false;
    bool busy_ = false;
    std::string lastError_;
};

}  // namespace nj::ports
