#pragma once
// The driver's link to the running nightjar: one transaction at a time over
// the bridge socket, connecting again whenever nightjar (re)appears. A
// transaction that gets no reply in time fails; it never hangs the caller.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
    std::mutex mutex_;
    std::string path_;
    int timeoutMs_;
    std::unique_ptr<remote::FdStream> stream_;
};

}  // namespace nj::ascom
