#pragma once
// One FTP session kept open across uploads. Its calls block and may run on
// a worker thread; one call at a time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nj::remote {

// Where an upload stopped.
enum class FtpStage { none, session, connect, directory, send };

struct FtpOutcome {
    FtpStage failedAt = FtpStage::none;
    int code = 0;            // the client library's error number
    std::string detail;      // its text, for the log; never holds the password
    bool connected = false;  // the session is still logged in afterwards
};

struct FtpUploadJob {
    std::string server;
    std::string user;
    std::string password;
    std::string directory;    // empty: stay in the login directory
    std::string localPath;    // the file to send
    std::string remoteName;   // the name it gets on the server
    bool requireTls = false;  // no login without TLS; otherwise TLS when offered
};

// The name a file is sent under before it is renamed to its own, so that
// nobody reading the server sees half a file under the real name.
inline std::string ftpTemporaryName(const std::string& remoteName) {
    return remoteName + ".part";
}

class FtpSession {
  public:
    virtual ~FtpSession() = default;
    // Logs in when not connected, changes to the directory (from the login
    // directory each time) and sends the file in binary mode under its
    // temporary name, then renames it; a failed transfer leaves the file of
    // the real name as it was.
    virtual FtpOutcome upload(const FtpUploadJob& job) = 0;
    // Logs out and closes the connection.
    virtual void close() = 0;
    virtual bool connected() const = 0;
};

// Time limits of the real session.
struct FtpTimeLimits {
    int connectMs = 10000;            // reaching the server and each reply of the login
    int fixedTransferMs = 15000;      // a transfer may take this long plus ...
    int bytesPerSecondFloor = 16384;  // ... one second per this many bytes
};

// The session of the real client (libcurl). cancel, when set, ends a call in
// progress soon. trace, when given, receives the protocol dialogue with the
// password masked. trustedCertificates, when given, is a PEM file whose
// certificates are trusted for TLS in place of the system's.
std::unique_ptr<FtpSession> makeCurlFtpSession(
    const std::atomic<bool>& cancel, FtpTimeLimits limits = {},
    std::function<void(const std::string&)> trace = nullptr, std::string trustedCertificates = {});

}  // namespace nj::remote
