#pragma once
// pyftpdlib on loopback, started as a real process for one test.
#include <sys/types.h>

#include <string>
#include <vector>

namespace nj::test {

class FtpTestServer {
  public:
    // permissions as pyftpdlib spells them ("elradfmw" reads and writes);
    // options as ftpserver.py takes them ("--tls", "cert.pem").
    FtpTestServer(const std::string& user, const std::string& password, const std::string& home,
                  const std::string& permissions = "elradfmw",
                  const std::vector<std::string>& options = {});
    ~FtpTestServer() { stop(); }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    int port() const { return port_; }  // 0 when it did not start
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    void stop();
    // What the server logged (logins, commands; it masks passwords itself).
    std::string log() const;
    // The log once it holds text: the server writes some lines (a transfer
    // completed, a session closed) only after the client has moved on.
    // After 10 s it is returned as it is.
    std::string logOnceItHas(const std::string& text) const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

}  // namespace nj::test
