/*
 * Lists the serial ports a user can pick by reading the by-id links in the device folder, then the
 * tty class folder of the kernel's tree. The first pass records the kernel name behind each usable
 * link and the second skips those names, so their order matters. Descriptions come from the USB
 * product files above the tty, with fallbacks when there are none. A missing folder or file
 * shortens the list or the text without being reported.
 */
#include "ports/serialdevices.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

namespace nj::ports {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, which adapterName takes as an absent text.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// The kernel's names of serial devices; ttyS ports are only listed when a
// real device stands behind them (the kernel always makes a few ttyS nodes).
bool serialKernelName(const std::string& name) {
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS", "ttyAMA", "rfcomm"})
        if (name.rfind(prefix, 0) == 0 && name.size() > std::char_traits<char>::length(prefix))
            return true;
    return false;
}

// Resolves the symlinks because adapterName climbs the parents of the real device folder; empty
// when the tty has no device.
fs::path deviceOf(const SerialDeviceRoots& roots, const std::string& name) {
    std::error_code error;
    const fs::path device = fs::canonical(roots.sys / "class/tty" / name / "device", error);
    return error ? fs::path() : device;
}

bool placeholderPort(const SerialDeviceRoots& roots, const std::string& name) {
    if (name.rfind("ttyS", 0) != 0) return false;
    const fs::path device = deviceOf(roots, name);
    return device.empty() || device.filename() == "serial8250";
}

// "FTDI FT232R USB UART" from the USB device above the tty's interface.
std::string adapterName(const SerialDeviceRoots& roots, const std::string& name) {
    fs::path at = deviceOf(roots, name);
    // Tries the device folder and up to three parents. A ttyUSB0 folder typically lies two levels
    // below its USB device, under the interface's folder.
    for (int up = 0; up < 4 && !at.empty() && at != at.root_path(); ++up, at = at.parent_path()) {
        std::error_code error;
        if (!fs::exists(at / "product", error)) continue;
        const std::string maker = firstLine(at / "manufacturer");
        const std::string product = firstLine(at / "product");
        return maker.empty() ? product : maker + " " + product;
    }
    if (name.rfind("ttyS", 0) == 0) return "serial port";
    if (name.rfind("rfcomm", 0) == 0) return "Bluetooth serial port";
    return {};
}

std::string describe(const SerialDeviceRoots& roots, const std::string& name) {
    const std::string adapter = adapterName(roots, name);
    return adapter.empty() ? name : adapter + " (" + name + ")";
}

// ttyUSB2 before ttyUSB10.
bool kernelOrder(const std::string& a, const std::string& b) {
    // "ttyUSB10" becomes ("ttyUSB", 10), so numbers within one stem compare by value; a name
    // without digits gets -1 and sorts first.
    const auto split = [](const std::string& n) {
        const std::size_t digits = n.find_first_of("0123456789");
        const std::string stem = n.substr(0, digits);
        const long number = digits == std::string::npos ? -1 : std::stol(n.substr(digits));
        return std::pair(stem, number);
    };
    return split(a) < split(b);
}

}  // namespace

std::vector<SerialDevice> listSerialDevices(const SerialDeviceRoots& roots) {
    std::vector<SerialDevice> found;
    std::set<std::string> named;  // kernel names already listed by a stable name
    std::error_code error;

    std::vector<fs::path> stable;
    // With the error code, a missing by-id folder means no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator(roots.dev / "serial/by-id", error))
        stable.push_back(entry.path());
    std::sort(stable.begin(), stable.end());
    for (const fs::path& link : stable) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(link, linkError);
        if (linkError) continue;
        // The last part of the target is enough: "../../ttyUSB0" gives "ttyUSB0", which is then
        // looked up under roots.dev.
        const std::string kernel = target.filename().string();
        if (!fs::exists(roots.dev / kernel, linkError)) continue;  // a stale link
        named.insert(kernel);
        // The path is spelled with /dev even when roots.dev points elsewhere.
        found.push_back(
            {(fs::path("/dev/serial/by-id") / link.filename()).string(), describe(roots, kernel)});
    }

    std::vector<std::string> kernelNames;
    for (const auto& entry : fs::directory_iterator(roots.sys / "class/tty", error)) {
        const std::string name = entry.path().filename().string();
        std::error_code nodeError;
        if (!serialKernelName(name) || named.count(name) ||
            !fs::exists(roots.dev / name, nodeError) || placeholderPort(roots, name))
            continue;
        kernelNames.push_back(name);
    }
    std::sort(kernelNames.begin(), kernelNames.end(), kernelOrder);
    for (const std::string& name : kernelNames)
        found.push_back({"/dev/" + name, describe(roots, name)});

    // Added without a check, so the list is never empty.
    found.push_back({simulatorSerialDevice, "the sky simulator's mount"});
    return found;
}

}  // namespace nj::ports
