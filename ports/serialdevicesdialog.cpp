/*
 * Edits the COM-to-device table on a copy and, after OK, writes back the rows that differ. An
 * empty row stands for the default device, so a typed default is turned into an empty text before
 * the comparison. serialDeviceChoice wraps this in two callbacks for other dialogs, both working
 * on the same PortDevicePaths.
 */
#include "ports/serialdevicesdialog.h"

#include <algorithm>

namespace nj::ports {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The dereference needs comNumber within 1..8; with the empty table COM3 gives "/dev/ttyS2".
std::string defaultDevice(int comNumber) {
    return *serialDevicePath(comNumber, PortDevicePaths{});
}

}  // namespace

std::string SerialDevicesDialog::deviceOf(int comNumber) const {
    if (comNumber < 1 || comNumber > serialPortCount) return {};
    const std::string chosen = trimmed(devices[static_cast<std::size_t>(comNumber - 1)]);
    return chosen.empty() ? defaultDevice(comNumber) : chosen;
}

bool chooseSerialDevices(host::Prompts& prompts, host::StatusLogSink& log, PortDevicePaths& paths,
                         int comNumber, const SerialDeviceLister& lister) {
    SerialDevicesDialog dialog;
    // The dialog works on this copy, so Cancel leaves paths untouched.
    dialog.devices = paths.serialDevices;
    dialog.present = lister ? lister() : listSerialDevices();
    dialog.firstCom = std::clamp(comNumber, 1, serialPortCount);
    if (!prompts.runDialog(dialog)) return false;
    for (int com = 1; com <= serialPortCount; ++com) {
        std::string device = trimmed(dialog.devices[static_cast<std::size_t>(com - 1)]);
        if (device == defaultDevice(com)) device.clear();
        std::string& stored = paths.serialDevices[static_cast<std::size_t>(com - 1)];
        if (device == stored) continue;
        stored = device;
        log.statusLog("COM" + std::to_string(com) +
                      " device: " + (device.empty() ? defaultDevice(com) : device));
    }
    // True means OK, even when no row changed.
    return true;
}

SerialDeviceChoice serialDeviceChoice(PortDevicePaths& paths, host::StatusLogSink& log,
                                      SerialDeviceLister lister) {
    SerialDeviceChoice choice;
    // Holds a reference, so paths must outlive the choice, as must log below; reading at each call
    // shows a device chosen a moment ago.
    choice.deviceOf = [&paths](int comNumber) {
        return serialDevicePath(comNumber, paths).value_or(std::string());
    };
    choice.choose = [&paths, &log, lister = std::move(lister)](host::Prompts& prompts,
                                                               int comNumber) {
        return chooseSerialDevices(prompts, log, paths, comNumber, lister);
    };
    return choice;
}

}  // namespace nj::ports
