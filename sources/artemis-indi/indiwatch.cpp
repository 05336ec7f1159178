/*
 * Turns the INDI library's callbacks into one record per device that other threads can wait on.
 * Property reports and changes of the connection are taken in under mutex_ and followed by a
 * notify, so a waitFor in progress checks its condition again at once. devicesWith takes that lock
 * itself, while chooseDevice relies on its caller holding it.
 */
#include "sources/artemis-indi/indiwatch.h"

#include <cstdlib>

namespace nj::indi {

ServerAddress parseServer(const std::string& text) {
    ServerAddress address;
    if (text.empty()) return address;
    // The last colon splits the text: "cam:7000" gives cam and 7000, ":7000" gives localhost and
    // 7000, and "cam:x" or "cam:70000" keeps port 7624.
    const std::size_t colon = text.rfind(':');
    address.host = colon == std::string::npos ? text : text.substr(0, colon);
    if (address.host.empty()) address.host = "localhost";
    if (colon != std::string::npos) {
        const int port = std::atoi(text.c_str() + colon + 1);
        if (port > 0 && port < 65536) address.port = static_cast<unsigned>(port);
    }
    return address;
}

void WatchingClient::serverConnected() {
    std::lock_guard<std::mutex> lock(mutex_);
    serverUp_ = true;
    changed_.notify_all();
}

void WatchingClient::serverDisconnected(int) {
    std::lock_guard<std::mutex> lock(mutex_);
    serverUp_ = false;
    changed_.notify_all();
}

bool WatchingClient::connectTo(const ServerAddress& address) {
    setServer(address.host.c_str(), address.port);
    setConnectionTimeout(3, 0);
    return connectServer();
}

std::vector<std::string> WatchingClient::devicesWith(unsigned interfaces,
                                                     std::chrono::steady_clock::duration limit) {
    using namespace std::chrono_literals;
    std::unique_lock<std::mutex> lock(mutex_);
    // The result is not checked: after the limit, a cancel or a lost server, the devices heard of
    // so far are still listed.
    waitFor(lock, limit, [this] {
        return !devices_.empty() && std::chrono::steady_clock::now() - lastNews_ > 400ms;
    });
    std::vector<std::string> names;
    for (const auto& [name, state] : devices_)
        if ((state.interfaces & interfaces) == interfaces && state.interfaces != 0)
            names.push_back(name);
    return names;
}

std::string WatchingClient::chooseDevice(const std::string& wanted, unsigned interface) const {
    for (const auto& [name, state] : devices_) {
        if (!state.connectionSeen) continue;
        // A device asked for by name is taken whatever its interface bits are.
        if (wanted.empty() ? (state.interfaces & interface) != 0 : name == wanted) return name;
    }
    return {};
}

void WatchingClient::seen(INDI::Property property) {
    const std::string device = property.getDeviceName();
    std::lock_guard<std::mutex> lock(mutex_);
    takeProperty(devices_[device], property);
    lastNews_ = std::chrono::steady_clock::now();
    // The record is updated first, so an override reads the new values; it must not lock mutex_,
    // which is already held.
    afterProperty(device, property);
    changed_.notify_all();
}

}  // namespace nj::indi
