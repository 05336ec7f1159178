/*
 * Changes the external port and shell settings on user commands and reports each change to the
 * status log. The dialog commands work on a copy, so a cancelled dialog leaves the settings as
 * they were.
 */
#include "remote/externalcommands.h"

#include <algorithm>

namespace nj::remote {

void selectExternalPortCommand(host::Host& host, ExternalPortSettings& settings,
                               const ports::SerialDeviceChoice& serialDevices) {
    ExternalPortDialog dialog;
    dialog.externalPort = settings.externalPort;
    dialog.serialDevices = serialDevices;
    if (!host.runDialog(dialog)) return;
    // A 9 from the dialog is stored as 7, a -5 as -1.
    settings.externalPort = std::clamp(dialog.externalPort, -1, 7);
    // Dropping the port also switches control off; choosing one leaves the switch as it was.
    if (settings.externalPort < 0) settings.externalPortEnabled = false;
    host.statusLog("External control port defined");
}

void toggleExternalPortCommand(host::StatusLogSink& log, ExternalPortSettings& settings) {
    // With port -1 the result is false whichever way the switch stood, so the log then says
    // disabled.
    settings.externalPortEnabled = !settings.externalPortEnabled && settings.externalPort >= 0;
    log.statusLog(settings.externalPortEnabled ? "External port control enabled"
                                               : "External port control disabled");
}

void shellSetupCommand(host::Host& host, ShellSettings& settings) {
    ShellCommandDialog dialog;
    dialog.shellCommand = settings.shellCommand;
    if (!host.runDialog(dialog)) return;
    settings.shellCommand = dialog.shellCommand;
    host.statusLog("Shellstring: " + settings.shellCommand);
}

void setShellEnabledCommand(host::StatusLogSink& log, ShellSettings& settings, bool enabled) {
    settings.shellEnabled = enabled;
    log.statusLog(enabled ? "Shell enabled" : "Shell disabled");
}

}  // namespace nj::remote
