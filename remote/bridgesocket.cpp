#include "remote/bridgesocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace nj::remote {

namespace {

// The path must be shorter than sun_path because its closing zero is copied too; with Linux's 108
// bytes the longest path is 107.
bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

constexpr const char* notTakingText = "the bridge does not take connections";

std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

// Writes everything, waiting (bounded) while a non-blocking socket is full.
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

namespace {

// The folder must be a real directory of this user, open to nobody else.
bool ensurePrivateFolder(const std::string& folder, std::string& error) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + ": " + errnoText();
        return false;
    }
    struct stat info {};
    // An existing folder passes the mkdir above, so its type and owner are checked here. lstat
    // does not follow a symbolic link, so a link to a folder is refused as well.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        error = folder + " is not a folder of this user";
        return false;
    }
    // A folder with mode 0755 gives 0755 & 0077 = 0055, so it is narrowed to 0700; one that is
    // already 0700 is left alone.
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        error = "cannot make " + folder + " private: " + errnoText();
        return false;
    }
    return true;
}

}  // namespace

std::string bridgeSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset. The user id in the fallback name keeps the folders of
    // different users apart.
    const std::string base = runtime && *runtime ? std::string(runtime) + "/nightjar"
                                                 : "/tmp/nightjar-" + std::to_string(::geteuid());
    return base + "/bridge";
}

FdStream::~FdStream() {
    if (fd_ >= 0) ::close(fd_);
}

bool FdStream::write(std::span<const std::uint8_t> bytes) {
    return writeAll(fd_, bytes);
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would by default end the program.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            // The second applies to each wait, not to the whole write, so a slow reader that keeps
            // taking bytes can stretch the call beyond it.
            if (::poll(&p, 1, 1000) <= 0) return false;
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int FdStream::read(std::span<std::uint8_t> buffer, int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    // A wait interrupted by a signal begins again with the full timeout.
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // Readiness does not guarantee data, so finding none counts as "nothing came". A recv result
    // of 0 means the peer closed and becomes -1 below, which keeps the two cases apart.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (n <= 0) return -1;
    return static_cast<int>(n);
}

std::unique_ptr<FdStream> connectBridgeSocket(const std::string& path, std::string& error,
                                              int timeoutMs) {
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        error = "socket path too long";
        return nullptr;
    }
    const std::int64_t giveUp = bridgeClockMs() + timeoutMs;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = errnoText();
            return nullptr;
        }
        auto stream = std::make_unique<FdStream>(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return stream;
        // A full queue of pending connections: the server is there but does
        // not accept now.
        if (errno != EAGAIN) {
            error = errnoText();
            return nullptr;
        }
        const std::int64_t left = giveUp - bridgeClockMs();
        if (left <= 0) {
            error = notTakingText;
            return nullptr;
        }
        ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, 20)));
    }
}

BridgeSocketServer::BridgeSocketServer(BridgeHandler& handler, host::StatusLogSink& log)
    : handler_(handler), log_(log) {}

BridgeSocketServer::~BridgeSocketServer() {
    // Clients are closed here without a call to onClientChanged.
    for (const auto& [fd, session] : clients_) ::close(fd);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

bool BridgeSocketServer::listen(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        error = "socket path too long: " + path;
        return false;
    }
    if (!ensurePrivateFolder(std::filesystem::path(path).parent_path().string(), error))
        return false;
    // A socket left by a nightjar that ended without cleaning up is removed;
    // one that still answers belongs to a running nightjar.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        std::string ignored;
        // A nightjar that is stopped still holds its socket: its queue is full.
        if (S_ISSOCK(info.st_mode) &&
            (connectBridgeSocket(path, ignored) || ignored == notTakingText)) {
            error = "another nightjar already serves " + path;
            return false;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errnoText();
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
        error = "cannot listen on " + path + ": " + errnoText();
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    path_ = path;
    return true;
}

void BridgeSocketServer::acceptPending() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::geteuid()) {
            log_.statusLog("Bridge: refused a connection from user " + std::to_string(peer.uid));
            ::close(fd);
            continue;
        }
        // The session is stored before the host is told, so serviceClient already knows the
        // descriptor when the host starts to watch it.
        clients_[fd] = std::make_unique<BridgeSession>(handler_);
        if (onClientChanged) onClientChanged(fd, true);
    }
}

void BridgeSocketServer::dropClient(int fd) {
    // Erasing first makes a second call for the same client do nothing. The host is told before
    // the close, while the descriptor number still belongs to this client.
    if (clients_.erase(fd) == 0) return;
    if (onClientChanged) onClientChanged(fd, false);
    ::close(fd);
}

void BridgeSocketServer::serviceClient(int fd) {
    const auto found = clients_.find(fd);
    if (found == clients_.end()) return;
    std::array<std::uint8_t, 256> chunk{};
    // Takes at most 256 bytes a call, room for 21 whole requests of 12 bytes. Anything beyond that
    // stays in the socket, so the host must call again while it is readable.
    const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    std::vector<std::uint8_t> replies;
    if (n <= 0 ||
        !found->second->receive(std::span(chunk.data(), static_cast<std::size_t>(n)), replies)) {
        dropClient(fd);
        return;
    }
    // Only part of a request has come so far; nothing was handled, so afterReply is not due.
    if (replies.empty()) return;
    if (!writeAll(fd, replies)) dropClient(fd);
    // Last: queued commands may run nested loops that serve this socket again.
    if (afterReply) afterReply();
}

void BridgeSocketServer::serveFor(int timeoutMs) {
    // Serving can add or remove clients, so the loop runs over this separate list and not over
    // clients_. serviceClient looks each descriptor up again and ignores one that is gone.
    std::vector<pollfd> watched{{listenFd_, POLLIN, 0}};
    for (const auto& [fd, session] : clients_) watched.push_back({fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), timeoutMs) <= 0) return;
    for (const pollfd& p : watched) {
        if (p.revents == 0) continue;
        if (p.fd == listenFd_)
            acceptPending();
        else
            serviceClient(p.fd);
    }
}

}  // namespace nj::remote
