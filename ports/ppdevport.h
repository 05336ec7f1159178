#pragma once
// A parallel port through Linux ppdev (/dev/parportN). Claiming the port is
// what grants this process the right to set its pins.
#include <string>

#include "ports/parallelport.h"

namespace nj::ports {

class PpdevPort : public ParallelPort {
  public:
    // The device is opened on the first claim.
    explicit PpdevPort(std::string device) : device_(std::move(device)) {}
    ~PpdevPort() override;
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    bool claim() override;
    bool claimed() const override { return claimed_; }
    bool writeData(std::uint8_t value) override;
    std::string lastError() const override { return lastError_; }

    const std::string& device() const { return device_; }

  private:
    void fail(const char* what);

    std::string device_;
    int fd_ = -1;
    bool claimed_ = false;
    std::string lastError_;
};

}  // namespace nj::ports
