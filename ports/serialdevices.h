#pragma once
// The serial devices present on this machine, as the "Serial devices" dialog
// offers them: the stable names under /dev/serial/by-id first, then the
// kernel's names of devices that have no such name, then the sky
// simulator's mount.
#include <filesystem>
#include <string>
#include <vector>

namespace nj::ports {

struct SerialDevice {
    std::string path;         // what goes into the settings ("/dev/ttyUSB0", "simulator")
    std::string description;  // the adapter's maker and product, and its kernel name
};

// Where the device nodes and the kernel's device tree are (a test points
// them at a folder of its own).
struct SerialDeviceRoots {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys = "/sys";
};

// The device word that opens the sky simulator's mount.
inline constexpr const char* simulatorSerialDevice = "simulator";

std::vector<SerialDevice> listSerialDevices(const SerialDeviceRoots& roots = {});

}  // namespace nj::ports
