#pragma once
// Opens port devices by path. The program uses the system devices (ppdev,
// termios); tests and the sky simulator substitute their own ports.
#include <memory>
#include <string>

#include "ports/parallelport.h"
#include "ports/serialstream.h"

namespace nj::ports {

enum class SerialOpenError { none, openFailed, settingsFailed };

struct SerialOpenResult {
    std::unique_ptr<SerialStream> stream;  // null on failure
    SerialOpenError error = SerialOpenError::none;
    std::string detail;  // the system's reason, for the log
};

class PortFactory {
  public:
    virtual ~PortFactory() = default;
    // Never null: a device that cannot be opened reports it through claim().
    virtual std::unique_ptr<ParallelPort> openParallel(const std::string& device) = 0;
    // Opened exclusively at 9600 baud, 8 data bits, no parity, 1 stop bit.
    virtual SerialOpenResult openSerial(const std::string& device) = 0;
};

// /dev/parportN through ppdev and /dev/tty* through termios.
class SystemPortFactory : public PortFactory {
  public:
    std::unique_ptr<ParallelPort> openParallel(const std::string& device) override;
    SerialOpenResult openSerial(const std::string& device) override;
};

}  // namespace nj::ports
