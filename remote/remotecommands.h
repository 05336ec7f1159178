#pragma once
// The menu commands of remote control and outputs: External, FTP and
// Script > External control and Shell.
#include <functional>

#include "common/commandregistry.h"
#include "ports/serialdevicesdialog.h"
#include "remote/remotecontrol.h"

namespace nj::remote {

inline constexpr common::CommandKey externalSelectPortKey = "external.selectPort";
inline constexpr common::CommandKey externalEnabledKey = "external.enabled";
inline constexpr common::CommandKey ftpEnableKey = "ftp.enable";
inline constexpr common::CommandKey ftpDisableKey = "ftp.disable";
inline constexpr common::CommandKey ftpSetupKey = "ftp.setup";
inline constexpr common::CommandKey externalControlKey = "script.externalControl";
inline constexpr common::CommandKey shellSetupKey = "script.shellSetup";
inline constexpr common::CommandKey shellEnableKey = "script.shellEnable";
inline constexpr common::CommandKey shellDisableKey = "script.shellDisable";
inline constexpr common::CommandKey shellTestKey = "script.shellTest";

// controlSource: a VfW, WDM or TWAIN source is connected, which "External
// control" needs.
void registerRemoteCommands(common::CommandRegistry& registry, host::Host& host,
                            RemoteControl& remote, std::function<bool()> controlSource,
                            ports::SerialDeviceChoice serialDevices = {});

}  // namespace nj::remote
