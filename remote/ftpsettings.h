#pragma once
// What the FTP upload is told: the server and login, where and under which
// name the image goes, its format and the label stamped into it.
#include <string>

namespace nj::remote {

// Stand for the server and the password until the user enters them.
inline constexpr const char* defaultFtpServer = "ftp.example.com";
inline constexpr const char* defaultFtpPassword = "password";

struct FtpSettings {
    std::string ftpServer = defaultFtpServer;
    std::string ftpUser = "username";
    std::string ftpPassword = defaultFtpPassword;  // in the clear only in memory
    std::string ftpDirectory = "directory";        // empty: the login directory
    std::string ftpFileName = "filename";          // without extension
    int ftpFormat = -1;  // 0 BMP, 1 JPEG; -1 until the setup was confirmed
    bool ftpEnabled = false;
    bool ftpTimeTag = false;
    std::string ftpTitle;
    // No login without TLS (off: TLS when the server offers it).
    bool ftpRequireTls = false;
};

}  // namespace nj::remote
