#pragma once
// The driver's link to the running nightjar: one transaction at a time over
// the bridge socket, connecting again whenever nightjar (re)appears. Every
// call ends within the time limit, the wait for its turn and the connect
// included; a request that got no reply in time is not carried out by
// nightjar later.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "remote/bridgeprotocol.h"
#include "remote/bridgesocket.h"

namespace nj::ascom {

class BridgeLink {
  public:
    virtual ~BridgeLink() = default;
    // The reply, or nothing when nightjar could not be reached or did not
    // answer in time.
    virtual std::optional<remote::BridgeReply> transact(std::int32_t code,
                                                        std::int32_t argument = 0) = 0;
};

class SocketBridgeLink : public BridgeLink {
  public:
    SocketBridgeLink(std::string path, int timeoutMs)
        : path_(std::move(path)), timeoutMs_(timeoutMs) {}
    std::optional<remote::BridgeReply> transact(std::int32_t code, std::int32_t argument) override;

  private:
    std::timed_mutex mutex_;
    std::string path_;
    int timeoutMs_;
    std::uint32_t sequence_ = 0;
    std::unique_ptr<remote::FdStream> stream_;
    // What came on stream_ but is not a whole reply yet.
    std::vector<std::uint8_t> received_;
};

}  // namespace nj::ascom
