#pragma once
// The Alpaca HTTP server: device 0 of type camera, the management API and
// a small setup page. Requests that Alpaca does not allow get HTTP 400 with
// a text; everything else a JSON answer with the transaction numbers.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "ascomdriver/alpacacamera.h"

namespace httplib {
class Server;
}

namespace nj::ascom {

inline constexpr int defaultAlpacaPort = 11111;
inline constexpr std::size_t maxRequestBodyBytes = 16 * 1024;
inline constexpr int keepAliveSeconds = 2;
inline constexpr int readTimeoutSeconds = 5;
inline constexpr std::size_t serverThreads = 64;

class AlpacaServer {
  public:
    explicit AlpacaServer(AlpacaCamera& camera);
    ~AlpacaServer();
    AlpacaServer(const AlpacaServer&) = delete;
    AlpacaServer& operator=(const AlpacaServer&) = delete;

    // Listens on address:port (port 0: a free one) and serves from a thread
    // of its own. False with the reason when the port cannot be had.
    bool start(const std::string& address, int port, std::string& error);
    int port() const { return port_; }
    void stop();

  private:
    void addRoutes();

    AlpacaCamera& camera_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::atomic<std::uint32_t> serverTransaction_{0};
    int port_ = 0;
};

}  // namespace nj::ascom
