#pragma once
// Alpaca discovery: answers the datagram "alpacadiscovery1" with the HTTP
// port as {"AlpacaPort":n}. Clients broadcast it, so the socket listens on
// every interface and answers only where the HTTP server can be reached:
// bound to loopback, only queries from this machine (its broadcasts
// included); bound to one address, queries that came in on its interface;
// bound to every address, all. Served from a thread of its own.
#include <netinet/in.h>

#include <atomic>
#include <string>
#include <thread>

namespace nj::ascom {

inline constexpr int alpacaDiscoveryPort = 32227;

class AlpacaDiscovery {
  public:
    explicit AlpacaDiscovery(int alpacaPort) : alpacaPort_(alpacaPort) {}
    ~AlpacaDiscovery();
    AlpacaDiscovery(const AlpacaDiscovery&) = delete;
    AlpacaDiscovery& operator=(const AlpacaDiscovery&) = delete;

    // Listens on port (0: a free port) for the HTTP server bound to
    // httpAddress; false with the reason.
    bool start(const std::string& httpAddress, int port, std::string& error);
    int port() const { return port_; }
    void stop();

  private:
    void serve();
    bool answers(const in_addr& source, int interfaceIndex) const;

    int alpacaPort_;
    in_addr httpAddress_{};
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace nj::ascom
