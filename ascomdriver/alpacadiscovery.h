#pragma once
// Alpaca discovery: answers the datagram "alpacadiscovery1" with the HTTP
// port as {"AlpacaPort":n}. Served from a thread of its own.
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

    // Listens on address:port (0: a free port); false with the reason.
    bool start(const std::string& address, int port, std::string& error);
    int port() const { return port_; }
    void stop();

  private:
    void serve();

    int alpacaPort_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace nj::ascom
