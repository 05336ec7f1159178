#pragma once
// The guide input of a simulated mount wired to a parallel port: every byte
// written to the port's data pins reaches the relays.
#include <cstdint>
#include <functional>
#include <string>

#include "ports/parallelport.h"

namespace nj::guiding {

class RelayInputPort : public ports::ParallelPort {
  public:
    explicit RelayInputPort(std::function<void(std::uint8_t)> pins) : pins_(std::move(pins)) {}
    bool claim() override { return claimed_ = true; }
    bool claimed() const override { return claimed_; }
    bool writeData(std::uint8_t value) override {
        if (!claimed_) return false;
        pins_(value);
        return true;
    }
    std::string lastError() const override { return {}; }

  private:
    std::function<void(std::uint8_t)> pins_;
    bool claimed_ = false;
};

}  // namespace nj::guiding
