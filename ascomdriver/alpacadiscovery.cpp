/*
 * Answers Alpaca discovery datagrams over UDP from a thread of its own. start() opens and binds
 * the socket and then starts serve(), which waits for a datagram, compares its text, finds the
 * interface it came in on and lets answers() decide whether the sender gets the HTTP port. The
 * thread reads the socket and address without a lock, so both are set before it starts, and stop()
 * joins it before closing the socket.
 */
#include "ascomdriver/alpacadiscovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

namespace nj::ascom {

namespace {

constexpr std::string_view discoveryText = "alpacadiscovery1";

bool isLoopback(const in_addr& address) {
    return (ntohl(address.s_addr) >> 24) == 127;
}

// Whether an address belongs to this machine, or to the interface with
// this index when interfaceIndex is not 0.
bool ownAddress(const in_addr& address, unsigned interfaceIndex = 0) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // An interface without an address is listed with a null ifa_addr.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (in->sin_addr.s_addr != address.s_addr) continue;
        // With an index given, a match on another interface does not count and the search goes on.
        found = interfaceIndex == 0 || ::if_nametoindex(a->ifa_name) == interfaceIndex;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace

AlpacaDiscovery::~AlpacaDiscovery() {
    stop();
}

bool AlpacaDiscovery::start(const std::string& httpAddress, int port, std::string& error) {
    // Takes dotted IPv4 text; a host name such as localhost is refused here.
    if (::inet_pton(AF_INET, httpAddress.c_str(), &httpAddress_) != 1) {
        error = "not an IPv4 address: " + httpAddress;
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Several Alpaca servers on one machine share the discovery port.
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Which interface each query came in on.
    ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot listen for discovery on port " + std::to_string(port) + ": " +
                std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    socklen_t size = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
    // With port 0 the system picks the port, so the number is read back from the socket.
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
    return true;
}

// An interfaceIndex of 0, left when the query carried no packet info, makes the last test accept
// the address on any interface.
bool AlpacaDiscovery::answers(const in_addr& source, int interfaceIndex) const {
    if (httpAddress_.s_addr == htonl(INADDR_ANY)) return true;
    // Loopback: a query from this machine, sent to loopback or broadcast
    // from one of its own addresses.
    if (isLoopback(httpAddress_)) return isLoopback(source) || ownAddress(source);
    return ownAddress(httpAddress_, static_cast<unsigned>(interfaceIndex));
}

void AlpacaDiscovery::serve() {
    const std::string reply = "{\"AlpacaPort\":" + std::to_string(alpacaPort_) + "}";
    std::array<char, 512> buffer{};
    std::array<char, CMSG_SPACE(sizeof(in_pktinfo))> control{};
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // The 200 ms limit is what lets the loop see stopping_ when no queries come, so stop() may
        // wait about that long.
        if (::poll(&p, 1, 200) <= 0) continue;
        sockaddr_in from{};
        iovec data{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        // recvmsg overwrites the lengths in message, so it is built anew for each datagram.
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t n = ::recvmsg(fd_, &message, 0);
        // The cast keeps the comparison signed, so a failed read (-1) is dropped as too short.
        // Longer datagrams pass if their first 16 bytes match.
        if (n < static_cast<ssize_t>(discoveryText.size())) continue;
        if (std::string_view(buffer.data(), discoveryText.size()) != discoveryText) continue;
        int interfaceIndex = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                interfaceIndex = info.ipi_ifindex;
            }
        }
        if (!answers(from.sin_addr, interfaceIndex)) continue;
        ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 message.msg_namelen);
    }
}

void AlpacaDiscovery::stop() {
    // Without a running thread there is nothing to stop, so a second call, or one after a failed
    // start(), does nothing.
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
    ::close(fd_);
    fd_ = -1;
}

}  // namespace nj::ascom
