/*
 * Runs the blocking INDI work while the window stays alive. connect() opens a new telescope inside
 * runWhilePumping and keeps it only on success; await() then polls the answer to a request,
 * pumping messages between looks. Both compare the escape count with its value at their own start,
 * so an Escape pressed earlier does not end them.
 */
#include "guiding/indimount.h"

#include <chrono>

#include "host/pumpwhile.h"

namespace nj::guiding {

namespace {

constexpr int pumpMs = 20;
constexpr auto newsWait = std::chrono::milliseconds(10);

}  // namespace

bool IndiMount::connect(const std::string& server, const std::string& device) {
    if (connected() && server == server_ && device == device_) return true;
    // The old connection goes first, so a failed attempt leaves no telescope at all.
    telescope_.reset();
    auto made = std::make_unique<IndiTelescope>();
    bool opened = false;
    IndiTelescope* telescope = made.get();
    const std::uint64_t escapes = escapeCount_ ? escapeCount_() : 0;
    bool givenUp = false;
    host::runWhilePumping(
        host_, host_,
        [&] {
            opened = telescope->open(server, device, std::chrono::milliseconds(indiConnectLimitMs));
        },
        [&] {
            if (!givenUp && escaped(escapes)) {
                telescope->cancel();
                givenUp = true;
            }
        },
        pumpMs);
    // An Escape counts even when open() succeeded in spite of it: the new telescope is then
    // dropped.
    if (!opened || givenUp) return false;
    telescope_ = std::move(made);
    server_ = server;
    device_ = device;
    return true;
}

IndiAnswer IndiMount::await(const IndiRequest& request, IndiAnswer wanted, int limitMs) {
    if (!telescope_) return IndiAnswer::lost;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    const std::uint64_t escapes = escapeCount_ ? escapeCount_() : 0;
    for (;;) {
        // Looked at before Escape and the limit, so an answer that is already there wins even with
        // a limit of 0.
        const IndiAnswer now = telescope_->answer(request);
        const bool farEnough = now == IndiAnswer::done ||
                               (now == IndiAnswer::accepted && wanted == IndiAnswer::accepted);
        if (farEnough || now == IndiAnswer::refused || now == IndiAnswer::lost) return now;
        if (escaped(escapes)) return now;
        if (std::chrono::steady_clock::now() >= limit)
            return request.slew && telescope_->reportedSince(request) ? IndiAnswer::refused : now;
        host_.pumpMessagesUntil(host_.processClockMs() + pumpMs);
        telescope_->waitForNews(newsWait);
    }
}

bool listIndiTelescopes(host::Host& host, const std::string& server,
                        std::vector<std::string>& names) {
    bool answered = false;
    std::vector<std::string> found;
    host::runWhilePumping(
        host, host, [&] { answered = listIndiTelescopes(server, found); }, {}, pumpMs);
    // The caller's list is replaced on failure too, so no old names stay in it.
    names = std::move(found);
    return answered;
}

}  // namespace nj::guiding
