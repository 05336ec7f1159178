#pragma once
// The eight data pins of a parallel port. Only writes exist.
#include <cstdint>
#include <string>

namespace nj::ports {

class ParallelPort {
  public:
    virtual ~ParallelPort() = default;

    // Takes the port for this program, so that bytes can be written. Once
    // claimed it stays claimed until the port is destroyed.
    virtual bool claim() = 0;
    virtual bool claimed() const = 0;
    // The last claim failed only because another program holds the port.
    virtual bool busy() const { return false; }
    // Sets the data pins; false when the port failed.
    virtual bool writeData(std::uint8_t value) = 0;
    // Why the last operation failed, for messages and the log.
    virtual std::string lastError() const = 0;
};

}  // namespace nj::ports
