/*
 * Translates the port numbers kept in the settings into COM numbers, I/O addresses and device
 * paths. Camera and guider number their serial ports differently, so a value must go through the
 * functions of its own side: 4 is COM1 for the camera but COM5 for the guider.
 */
#include "ports/portnames.h"

#include <cctype>

namespace nj::ports {

bool isParallelCameraPort(int cameraPort) {
    return cameraPort > 256;
}

bool isSerialCameraPort(int cameraPort) {
    return cameraPort >= 4 && cameraPort <= 11;
}

int cameraComNumber(int cameraPort) {
    // 0 means "not a serial port", as COM numbers start at 1.
    return isSerialCameraPort(cameraPort) ? cameraPort - 3 : 0;
}

int cameraPortForCom(int comNumber) {
    return comNumber + 3;
}

bool isParallelGuidePort(int guidePort) {
    return guidePort > 5;
}

int guideComNumber(int guidePort) {
    return guidePort >= 0 && guidePort <= 5 ? guidePort + 1 : 0;
}

bool sameParallelPort(int cameraPort, int guidePort) {
    // Both encodings use the I/O address for a parallel port; small values
    // are serial ports in different numberings and never the same port.
    return isParallelCameraPort(cameraPort) && cameraPort == guidePort;
}

std::optional<std::string> parallelDevicePath(int address, const PortDevicePaths& paths) {
    // A configured path wins, and is the only way to reach an address other than the three
    // standard ones.
    if (auto it = paths.parallelDevices.find(address); it != paths.parallelDevices.end())
        return it->second;
    switch (address) {
        case lpt1Address:
            return "/dev/parport0";
        case lpt2Address:
            return "/dev/parport1";
        case lpt3Address:
            return "/dev/parport2";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> serialDevicePath(int comNumber, const PortDevicePaths& paths) {
    // Checked before the subtraction below indexes the array.
    if (comNumber < 1 || comNumber > serialPortCount) return std::nullopt;
    const std::string& configured = paths.serialDevices[static_cast<std::size_t>(comNumber - 1)];
    if (!configured.empty()) return configured;
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

int parseHexAddress(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    long value = 0;
    // Stops at the first character that is not a hexadecimal digit; with no digits the result is
    // 0. "378" grows as 3, 55, 888.
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
        // Tested after every digit, so a long text cannot overflow value.
        if (value > 0xFFFF) return 0;  // no I/O address is that large
    }
    return static_cast<int>(value);
}

}  // namespace nj::ports
