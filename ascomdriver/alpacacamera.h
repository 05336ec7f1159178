#pragma once
// The camera members of the Alpaca device API. Nothing about the camera is
// kept here: each member is a request to nightjar over the bridge, a
// constant, or a refusal with the reason as the error message.
#include <map>
#include <mutex>
#include <optional>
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
    std::optional<std::string> find(const std::string& name) const;
};

inline constexpr const char* transactionFailedText =
    "Transaction with NJ failed. Check Nightjar is running.";

class AlpacaCamera {
  public:
    explicit AlpacaCamera(BridgeLink& link) : link_(link) {}

    // member is the last part of the path, in lower case.
    AlpacaAnswer get(const std::string& member, const AlpacaParams& params);
    AlpacaAnswer put(const std::string& member, const AlpacaParams& params);

    // Every member name this device knows (also those answered "not implemented").
    static bool knows(const std::string& member);

  private:
    AlpacaAnswer request(std::int32_t code, std::int32_t argument, double scale);
    AlpacaAnswer requestState(std::int32_t code);
    AlpacaAnswer exposureValue(std::int32_t code, const char* noneText);
    AlpacaAnswer send(std::int32_t code, std::int32_t argument = 0);
    AlpacaAnswer startExposure(const AlpacaParams& params);
    AlpacaAnswer setConnected(const AlpacaParams& params);
    AlpacaAnswer lastImage();

    BridgeLink& link_;
};

}  // namespace nj::ascom
