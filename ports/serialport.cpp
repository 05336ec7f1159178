/*
 * Turns a COM number into an open stream, drives its two output lines from a bit pattern, and
 * shuts it down again. The caller owns the stream, and a null one is accepted by the line and
 * close functions.
 */
#include "ports/serialport.h"

namespace nj::ports {

std::unique_ptr<SerialStream> openSerialPort(int comNumber, PortFactory& factory,
                                             const PortDevicePaths& paths, host::Prompts& prompts,
                                             host::StatusLogSink& log) {
    const std::optional<std::string> device = serialDevicePath(comNumber, paths);
    if (!device) {
        prompts.message("Problem with comms spec string");
        return nullptr;
    }
    SerialOpenResult opened = factory.openSerial(*device);
    switch (opened.error) {
        case SerialOpenError::none:
            return std::move(opened.stream);
        case SerialOpenError::openFailed:
            prompts.message("Error opening port - check Setup comms port");
            break;
        case SerialOpenError::settingsFailed:
            prompts.message("Error in SetCommState - check Setup comms port");
            break;
    }
    // Both failing cases arrive here; success has already returned with the stream.
    log.statusLog("Serial port " + opened.detail);
    return nullptr;
}

bool setSerialLines(SerialStream* stream, std::uint8_t pattern) {
    if (!stream || !stream->isOpen()) return true;
    // Both lines are set before the results are combined, so a refused DTR does not keep RTS from
    // being driven. Pattern 2 clears DTR and asserts RTS.
    const bool dtr = stream->setDtr((pattern & 1u) != 0);
    const bool rts = stream->setRts((pattern & 2u) != 0);
    return dtr && rts;
}

void closeSerialPort(std::unique_ptr<SerialStream>& stream) {
    if (!stream) return;
    stream->flush();
    stream->close();
    stream.reset();
}

}  // namespace nj::ports
