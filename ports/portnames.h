#pragma once
// How ports are named in the settings and which Linux device stands for each.
// Camera port: 0 none, 4..11 COM1..COM8, above 256 a parallel port I/O address.
// Guide port: 0..5 COM1..COM6, above 5 a parallel port I/O address,
// indiGuidePort a telescope of an INDI server.
#include <array>
#include <map>
#include <optional>
#include <string>

namespace nj::ports {

inline constexpr int lpt1Address = 0x378;  // 888
inline constexpr int lpt2Address = 0x3BC;  // 956
inline constexpr int lpt3Address = 0x278;  // 632
inline constexpr int serialPortCount = 8;
inline constexpr int indiGuidePort = -1;

// Which device a port setting names on this machine. The named parallel
// addresses map to /dev/parport0..2; other addresses only through
// parallelDevices. COMn uses serialDevices[n-1] when set, else /dev/ttyS{n-1}
// (a USB adapter is typically /dev/ttyUSB0).
struct PortDevicePaths {
    std::map<int, std::string> parallelDevices;  // I/O address -> device path
    std::array<std::string, serialPortCount> serialDevices;
};

bool isParallelCameraPort(int cameraPort);
bool isSerialCameraPort(int cameraPort);
// 1..8 for a serial camera port, else 0.
int cameraComNumber(int cameraPort);
int cameraPortForCom(int comNumber);

bool isParallelGuidePort(int guidePort);
// 1..6 for a serial guide port, else 0.
int guideComNumber(int guidePort);

// Whether a camera port and a guide port name the same parallel port.
bool sameParallelPort(int cameraPort, int guidePort);

// The device of a parallel port address; nullopt when none is configured.
std::optional<std::string> parallelDevicePath(int address, const PortDevicePaths& paths);
// The device of COMn (1..8); nullopt outside that range.
std::optional<std::string> serialDevicePath(int comNumber, const PortDevicePaths& paths);

// Reads the leading hexadecimal digits of a text ("3BC" -> 956); 0 when none.
int parseHexAddress(const std::string& text);

}  // namespace nj::ports
