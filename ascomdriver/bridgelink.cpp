#include "ascomdriver/bridgelink.h"

#include "remote/bridgeclient.h"

namespace nj::ascom {

std::optional<remote::BridgeReply> SocketBridgeLink::transact(std::int32_t code,
                                                              std::int32_t argument) {
    std::lock_guard lock(mutex_);
    // A connection that broke (nightjar ended or restarted) is made again,
    // once per call. A request that went out is never sent twice: a late
    // reply to StartExposure must not start a second capture.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!stream_) {
            std::string error;
            stream_ = remote::connectBridgeSocket(path_, error);
            if (!stream_) return std::nullopt;
        }
        const remote::TransactionResult result =
            remote::runTransaction(*stream_, {code, argument}, timeoutMs_);
        if (result.ok()) return result.reply;
        // A late reply would answer the next request: start afresh.
        stream_.reset();
        if (result.status != remote::TransactionStatus::unsent) break;
    }
    return std::nullopt;
}

}  // namespace nj::ascom
