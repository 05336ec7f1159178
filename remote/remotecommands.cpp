/*
 * Ties the command keys to the external control, FTP and shell actions. Some entries also get a
 * function that works out from the current state whether the command is enabled and checked. The
 * lambdas refer to host and remote, so both must live as long as the registry may call them.
 */
#include "remote/remotecommands.h"

#include "remote/externalcommands.h"
#include "remote/ftpcommands.h"

namespace nj::remote {

namespace {

common::CommandState state(bool enabled, bool checked) {
    return common::CommandState{enabled, checked, {}};
}

}  // namespace

void registerRemoteCommands(common::CommandRegistry& registry, host::Host& host,
                            RemoteControl& remote, std::function<bool()> controlSource,
                            ports::SerialDeviceChoice serialDevices) {
    // s names the settings inside remote, so lambdas that capture it by reference stay valid after
    // this function returns.
    RemoteSettings& s = remote.settings;

    // The devices are captured by value because the parameter ends with this function.
    registry.add(externalSelectPortKey, "Select &port", [&host, &s, serialDevices] {
        selectExternalPortCommand(host, s.externalPort, serialDevices);
    });
    registry.add(
        externalEnabledKey, "Enabled",
        [&host, &s] { toggleExternalPortCommand(host, s.externalPort); },
        [&s] {
            // An enabled flag shows no check mark while no port is chosen.
            const bool chosen = s.externalPort.externalPort >= 0;
            return state(chosen, chosen && s.externalPort.externalPortEnabled);
        });

    // Enable and Disable stay unavailable until a format, 0 or 1, is stored; their check marks are
    // opposites.
    registry.add(
        ftpEnableKey, "&Enable FTP transfer",
        [&host, &s] { setFtpEnabledCommand(host, s.ftp, true); },
        [&s] { return state(s.ftp.ftpFormat >= 0, s.ftp.ftpEnabled); });
    registry.add(
        ftpDisableKey, "&Disable FTP transfer",
        [&host, &s] { setFtpEnabledCommand(host, s.ftp, false); },
        [&s] { return state(s.ftp.ftpFormat >= 0, !s.ftp.ftpEnabled); });
    registry.add(ftpSetupKey, "&Setup FTP transfer", [&host, &s] { ftpSetupCommand(host, s.ftp); });

    // controlSource must hold a function, since calling an empty one throws.
    registry.add(
        externalControlKey, "External control", [&remote] { remote.clipboard().toggle(); },
        [&remote, controlSource] { return state(controlSource(), remote.clipboard().on()); });

    registry.add(shellSetupKey, "Setup", [&host, &s] { shellSetupCommand(host, s.shell); });
    registry.add(
        shellEnableKey, "Enable", [&host, &s] { setShellEnabledCommand(host, s.shell, true); },
        [&s] { return state(true, s.shell.shellEnabled); });
    registry.add(
        shellDisableKey, "Disable", [&host, &s] { setShellEnabledCommand(host, s.shell, false); },
        [&s] { return state(true, !s.shell.shellEnabled); });
    // Test is available while the shell is enabled and never shows a check mark.
    registry.add(
        shellTestKey, "Test", [&remote] { remote.shellTest(); },
        [&s] { return state(s.shell.shellEnabled, false); });
}

}  // namespace nj::remote
