#pragma once
// The INDI client side every device of the program shares: the server's
// address, and a client that keeps what every device of the server says
// about itself and waits, bounded, for what it needs.
#include <libindi/baseclient.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sources/artemis-indi/devicestate.h"

namespace nj::indi {

struct ServerAddress {
    std::string host = "localhost";
    unsigned port = 7624;
};

// "host:port", "host" or empty (localhost:7624).
ServerAddress parseServer(const std::string& text);

// Keeps what every device of the server says about itself, from the first
// property on: a driver announces CONNECTION before it says what it is, so
// nothing can be thrown away before the device is known.
class WatchingClient : public INDI::BaseClient {
  protected:
    void newProperty(INDI::Property property) override { seen(property); }
    void updateProperty(INDI::Property property) override { seen(property); }
    void serverConnected() override;
    void serverDisconnected(int) override;

    // Called with the lock held after a property of `device` was taken in.
    virtual void afterProperty(const std::string&, INDI::Property) {}
    // Whether the user gave up waiting.
    virtual bool cancelled() const { return false; }

    // Connects to the server within 3 s.
    bool connectTo(const ServerAddress& address);

    // Waits on the lock until `done`, the limit, a cancel or a lost server.
    template <class Done>
    bool waitFor(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::duration limit,
                 Done done) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (cancelled() || !serverUp_ || std::chrono::steady_clock::now() >= end) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
        return true;
    }

    // The devices of the server that have every interface bit asked for,
    // once the server has been quiet for a moment (within the limit).
    std::vector<std::string> devicesWith(unsigned interfaces,
                                         std::chrono::steady_clock::duration limit);

    // With the lock held: the device named, or else the first that has the
    // interface bit; empty while the server has not told.
    std::string chooseDevice(const std::string& wanted, unsigned interface) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, DeviceState> devices_;
    std::chrono::steady_clock::time_point lastNews_ = std::chrono::steady_clock::now();
    bool serverUp_ = false;

  private:
    void seen(INDI::Property property);
};

}  // namespace nj::indi
