#pragma once
// The settings commands of the External menu and of Script > Shell.
#include <string>
#include <string_view>

#include "host/host.h"
#include "ports/serialdevicesdialog.h"
#include "remote/shellsettings.h"

namespace nj::remote {

// "External control": the serial port kept for external control.
struct ExternalPortDialog : host::DialogModel {
    int externalPort = -1;                    // 0..7 = COM1..COM8, -1 none chosen
    ports::SerialDeviceChoice serialDevices;  // the devices behind the COM numbers
    std::string_view caption() const override { return "External control"; }
};

// "Shell command on completion": the command line run after each frame.
struct ShellCommandDialog : host::DialogModel {
    std::string shellCommand;
    std::string_view caption() const override { return "Shell command on completion"; }
};

// External > "Select &port".
void selectExternalPortCommand(host::Host& host, ExternalPortSettings& settings,
                               const ports::SerialDeviceChoice& serialDevices = {});
// External > "Enabled": stays off while no port is chosen.
void toggleExternalPortCommand(host::StatusLogSink& log, ExternalPortSettings& settings);

// Script > Shell > "Setup", "Enable" and "Disable".
void shellSetupCommand(host::Host& host, ShellSettings& settings);
void setShellEnabledCommand(host::StatusLogSink& log, ShellSettings& settings, bool enabled);

}  // namespace nj::remote
