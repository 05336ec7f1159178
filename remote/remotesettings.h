#pragma once
// The settings of remote control and outputs that the settings store keeps.
#include "remote/ftpsettings.h"
#include "remote/shellsettings.h"

namespace nj::remote {

struct RemoteSettings {
    FtpSettings ftp;
    ShellSettings shell;
    ExternalPortSettings externalPort;
};

}  // namespace nj::remote
