#pragma once
// Opening a serial port by its COM number, and its two control lines.
#include <cstdint>
#include <memory>

#include "host/prompts.h"
#include "host/statuslog.h"
#include "ports/portfactory.h"
#include "ports/portnames.h"

namespace nj::ports {

// Opens COMn (1..8) exclusively at "9600,n,8,1". On failure shows the
// message of the failing step, logs the system's reason and returns null.
std::unique_ptr<SerialStream> openSerialPort(int comNumber, PortFactory& factory,
                                             const PortDevicePaths& paths, host::Prompts& prompts,
                                             host::StatusLogSink& log);

// Bit 0 drives DTR, bit 1 RTS (a set bit asserts the line), DTR first. No
// effect without an open port; false when the port refused a line.
bool setSerialLines(SerialStream* stream, std::uint8_t pattern);

// Flushes and closes the port, if any, and drops it.
void closeSerialPort(std::unique_ptr<SerialStream>& stream);

}  // namespace nj::ports
