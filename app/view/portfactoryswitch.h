#pragma once
// The port factory of the view: the system's ports, or the simulated camera
// lines while the sky simulator is the connected camera, so that long
// exposures work the same with and without hardware (or any stand-in for
// the system's ports).
#include <memory>

#include "ports/portfactory.h"
#include "ports/simulatedcameraport.h"

namespace nj::app {

class PortFactorySwitch : public ports::PortFactory {
  public:
    std::unique_ptr<ports::ParallelPort> openParallel(const std::string& device) override {
        return active().openParallel(device);
    }
    ports::SerialOpenResult openSerial(const std::string& device) override {
        return active().openSerial(device);
    }
    void useSimulator(std::unique_ptr<ports::PortFactory> simulated) {
        simulated_ = std::move(simulated);
    }
    void useSystem() { simulated_.reset(); }
    bool simulated() const { return simulated_ != nullptr; }

  private:
    ports::PortFactory& active() {
        return simulated_ ? static_cast<ports::PortFactory&>(*simulated_) : system_;
    }
    ports::SystemPortFactory system_;
    std::unique_ptr<ports::PortFactory> simulated_;
};

}  // namespace nj::app
