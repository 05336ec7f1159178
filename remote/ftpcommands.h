#pragma once
// The FTP menu: "&Setup FTP transfer", "&Enable FTP transfer" and
// "&Disable FTP transfer".
#include <string>
#include <string_view>

#include "host/host.h"
#include "remote/ftpsettings.h"

namespace nj::remote {

// What the log shows in place of the password.
inline constexpr const char* passwordMask = "********";

struct FtpSetupDialog : host::DialogModel {
    int ftpFormat = -1;  // "FTP BMP files" 0, "FTP JPG files" 1, -1 neither chosen yet
    std::string ftpServer;
    std::string ftpUser;
    std::string ftpPassword;  // shown masked
    std::string ftpDirectory;
    std::string ftpFileName;
    std::string ftpTitle;  // "Image label"
    bool ftpTimeTag = false;
    bool ftpRequireTls = false;  // "Require TLS"
    std::string_view caption() const override { return "FTP setup"; }
};

// The dialog; OK stores every field, enables uploads and logs the setup
// with the password masked.
void ftpSetupCommand(host::Host& host, FtpSettings& settings);
void setFtpEnabledCommand(host::StatusLogSink& log, FtpSettings& settings, bool enabled);

}  // namespace nj::remote
