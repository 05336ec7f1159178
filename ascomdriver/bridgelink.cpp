#include "ascomdriver/bridgelink.h"

#include <chrono>

#include "remote/bridgeclient.h"

namespace nj::ascom {

std::optional<remote::BridgeReply> SocketBridgeLink::transact(std::int32_t code,
                                                              std::int32_t argument) {
    using clock = std::chrono::steady_clock;
    const clock::time_point giveUp = clock::now() + std::chrono::milliseconds(timeoutMs_);
    // Callers that come while another waits for nightjar wait with it, each
    // within its own limit, not one limit after another.
    std::unique_lock lock(mutex_, giveUp);
    if (!lock.owns_lock()) return std::nullopt;
    const auto left = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - clock::now()).count());
    };
    // A connection that broke (nightjar ended or restarted) is made again,
    // once per call. A request that went out is never sent twice: a late
    // reply to StartExposure must not start a second capture.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (left() <= 0) return std::nullopt;
        if (!stream_) {
            std::string error;
            stream_ = remote::connectBridgeSocket(path_, error, left());
            if (!stream_) return std::nullopt;
            received_.clear();
        }
        const int wait = left();
        if (wait <= 0) return std::nullopt;
        const remote::TransactionResult result =
            remote::runTransaction(*stream_, {code, argument, ++sequence_, 0}, wait, received_);
        if (result.ok()) return result.reply;
        // No answer in time: the connection stays, the late reply is told
        // apart by its number. Anything else: start afresh.
        if (result.status == remote::TransactionStatus::timedOut) break;
        stream_.reset();
        if (result.status != remote::TransactionStatus::unsent) break;
    }
    return std::nullopt;
}

}  // namespace nj::ascom
