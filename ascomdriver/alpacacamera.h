#pragma once
// The camera members of the Alpaca device API. Nothing about the camera is
// kept here: each member is a request to nightjar over the bridge, a
// constant, or a refusal with the reason as the error message. What the
// driver keeps is which clients have connected, so that one client leaving
// does not disconnect nightjar's camera under the others.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ascomdriver/alpacaanswer.h"
#include "ascomdriver/bridgelink.h"

namespace nj::ascom {

// Parameters as they came: names of a GET query match in any case, names
// in a PUT body only as written (as Alpaca asks of devices).
struct AlpacaParams {
    std::vector<std::pair<std::string, std::string>> items;
    bool caseSensitive = false;
    std::uint32_t clientId = 0;  // the client's ClientID, 0 when it sent none
    std::optional<std::string> find(const std::string& name) const;
};

inline constexpr const char* transactionFailedText =
    "Transaction with NJ failed. Check Nightjar is running.";
inline constexpr const char* notConnectedText = "Not connected: set Connected to True first.";

// The documented sensor constants: nightjar counts in ADU of 8-bit frames
// and does not know the sensor's gain.
inline constexpr double electronsPerAdu = 1.0;
inline constexpr double fullWellCapacity = 255.0;
inline constexpr double exposureMaxSeconds = 999.0;

class AlpacaCamera {
  public:
    explicit AlpacaCamera(BridgeLink& link) : link_(link) {}

    // member is the last part of the path, in lower case.
    AlpacaAnswer get(const std::string& member, const AlpacaParams& params);
    AlpacaAnswer put(const std::string& member, const AlpacaParams& params);

    // Every member name this device knows (also those answered "not implemented").
    static bool knows(const std::string& member);
    // The setup page's button: nightjar opens its capture setup.
    AlpacaAnswer openSetupDialog() { return send(remote::bridgeSetupDialog); }
    // How many clients are connected now.
    std::size_t connectedClients() const;

  private:
    AlpacaAnswer request(std::int32_t code, std::int32_t argument, double scale);
    AlpacaAnswer requestState(std::int32_t code);
    AlpacaAnswer requestFlag(std::int32_t code);
    AlpacaAnswer exposureValue(std::int32_t code, const char* noneText);
    AlpacaAnswer send(std::int32_t code, std::int32_t argument = 0);
    AlpacaAnswer startExposure(const AlpacaParams& params);
    AlpacaAnswer connect(std::uint32_t client, bool on);
    AlpacaAnswer isConnected(std::uint32_t client);
    AlpacaAnswer setConnected(const AlpacaParams& params);
    AlpacaAnswer lastImage();
    AlpacaAnswer deviceState();
    AlpacaAnswer sensorType();
    AlpacaAnswer action(const AlpacaParams& params);
    AlpacaAnswer putWhole(const std::string& member, const AlpacaParams& params);
    bool clientConnected(std::uint32_t client) const;

    BridgeLink& link_;
    mutable std::mutex clientsMutex_;
    std::set<std::uint32_t> clients_;
};

}  // namespace nj::ascom
