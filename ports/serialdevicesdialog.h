#pragma once
// "Serial devices": which device each COM number of the dialogs stands for.
// Every dialog that chooses a COM port offers it; a choice confirmed there
// is used from the next opening of a port on and kept in the settings.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/prompts.h"
#include "host/statuslog.h"
#include "ports/portnames.h"
#include "ports/serialdevices.h"

namespace nj::ports {

struct SerialDevicesDialog : host::DialogModel {
    // The device typed or chosen for COM1..COM8; empty: /dev/ttyS0..7.
    std::array<std::string, serialPortCount> devices;
    // What is plugged in now, offered in every row.
    std::vector<SerialDevice> present;
    int firstCom = 1;  // the row the dialog opens on

    std::string_view caption() const override { return "Serial devices"; }
    // The device a COM number stands for while the dialog shows these rows.
    std::string deviceOf(int comNumber) const;
};

// What a dialog that chooses a COM number offers: the device behind a number,
// and "Serial devices" to change it. Empty in a dialog that has no devices
// to show (the buttons are then left out).
struct SerialDeviceChoice {
    std::function<std::string(int comNumber)> deviceOf;
    // Shows "Serial devices" on COMn; true when a choice was confirmed.
    std::function<bool(host::Prompts& prompts, int comNumber)> choose;
    explicit operator bool() const { return deviceOf && choose; }
};

using SerialDeviceLister = std::function<std::vector<SerialDevice>()>;

// The choice over the program's port devices; lister says what is present
// (the machine's devices when empty).
SerialDeviceChoice serialDeviceChoice(PortDevicePaths& paths, host::StatusLogSink& log,
                                      SerialDeviceLister lister = {});

// Runs "Serial devices" on paths; on OK the changed rows are stored (texts
// trimmed, a device equal to the default stored as the default) and logged.
bool chooseSerialDevices(host::Prompts& prompts, host::StatusLogSink& log, PortDevicePaths& paths,
                         int comNumber, const SerialDeviceLister& lister);

}  // namespace nj::ports
