#pragma once
// The bridge over a Unix-domain socket at $XDG_RUNTIME_DIR/nightjar/bridge:
// the folder is the user's alone (0700), the socket 0600, and the server
// also checks that each peer runs as the same user (SO_PEERCRED). The server
// never runs a thread of its own: the host's event loop watches its
// descriptors and calls it when one is readable.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/statuslog.h"
#include "remote/bridgehandler.h"
#include "remote/bridgesession.h"
#include "remote/bridgestream.h"

namespace nj::remote {

// The socket's path; $XDG_RUNTIME_DIR, else /tmp/nightjar-<uid>.
std::string bridgeSocketPath();

// A connected socket as a stream; owns the descriptor.
class FdStream : public BridgeStream {
  public:
    explicit FdStream(int fd) : fd_(fd) {}
    ~FdStream() override;
    FdStream(const FdStream&) = delete;
    FdStream& operator=(const FdStream&) = delete;
    bool write(std::span<const std::uint8_t> bytes) override;
    int read(std::span<std::uint8_t> buffer, int timeoutMs) override;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Connects to the socket at path without blocking: a server that does not
// take the connection (stopped, its queue of pending connections full) is
// tried again until timeoutMs has passed. nullptr (and why in error) when no
// server listens or none took the connection in time.
std::unique_ptr<FdStream> connectBridgeSocket(const std::string& path, std::string& error,
                                              int timeoutMs = 0);

class BridgeSocketServer {
  public:
    BridgeSocketServer(BridgeHandler& handler, host::StatusLogSink& log);
    ~BridgeSocketServer();
    BridgeSocketServer(const BridgeSocketServer&) = delete;
    BridgeSocketServer& operator=(const BridgeSocketServer&) = delete;

    // Makes the folder and listens. False (why in error) when the folder is
    // not the user's own or another nightjar already serves the socket.
    bool listen(const std::string& path, std::string& error);
    int listenFd() const { return listenFd_; }

    // The event loop's calls: the listening socket or a client is readable.
    void acceptPending();
    void serviceClient(int fd);
    // For hosts without a loop of their own: waits up to timeoutMs for
    // activity and serves what came.
    void serveFor(int timeoutMs);

    // Told when a client descriptor comes (true) or goes (false), so the
    // host can watch it.
    std::function<void(int fd, bool added)> onClientChanged;
    // Called after each reply went out: where queued commands run.
    std::function<void()> afterReply;

  private:
    void dropClient(int fd);

    BridgeHandler& handler_;
    host::StatusLogSink& log_;
    int listenFd_ = -1;
    std::string path_;
    std::map<int, std::unique_ptr<BridgeSession>> clients_;
};

}  // namespace nj::remote
