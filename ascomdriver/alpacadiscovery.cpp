/*
 * A UDP socket bound in start is served by a thread that replies to the sender of each datagram
 * beginning with the discovery text. The object owns the socket from a successful start until
 * stop. The announced port is fixed at construction, so the HTTP server must have its port before
 * this object is made.
 */
#include "ascomdriver/alpacadiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

namespace nj::ascom {

namespace {
constexpr std::string_view discoveryText = "alpacadiscovery1";
}

// Also right for an object that never started or was already stopped, as stop returns at once when
// no thread is joinable.
AlpacaDiscovery::~AlpacaDiscovery() {
    stop();
}

bool AlpacaDiscovery::start(const std::string& address, int port, std::string& error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Several Alpaca servers on one machine share the discovery port.
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot listen for discovery on port " + std::to_string(port) + ": " +
                std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    socklen_t size = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
    // Read back from the socket, since a requested port of 0 lets the system pick one.
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
    return true;
}

void AlpacaDiscovery::serve() {
    const std::string reply = "{\"AlpacaPort\":" + std::to_string(alpacaPort_) + "}";
    std::array<char, 512> buffer{};
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // The 200 ms limit lets the loop see stopping_ when no datagrams come.
        if (::poll(&p, 1, 200) <= 0) continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        // The signed comparison also drops a failed receive, which gives -1. A datagram longer
        // than the 16 characters is accepted if it starts with them.
        if (n < static_cast<ssize_t>(discoveryText.size())) continue;
        if (std::string_view(buffer.data(), discoveryText.size()) != discoveryText) continue;
        ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    }
}

void AlpacaDiscovery::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    // The thread must have ended before the descriptor is closed, as serve still polls it.
    thread_.join();
    ::close(fd_);
    fd_ = -1;
}

}  // namespace nj::ascom
