// Discovery over UDP on loopback, and the bridge link's behaviour when
// nightjar is absent, silent, or starts late.
#include "ascomdriver/alpacadiscovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>

#include "ascomdriver/bridgelink.h"

namespace nj::ascom {
namespace {

// Sends text to the discovery port at address; the answer, or empty after
// a second (nullopt when the datagram could not be sent at all).
std::optional<std::string> askAt(const char* address, int port, const std::string& text) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Linux refuses to send to a broadcast address from a socket without SO_BROADCAST, so the
    // broadcast cases below need this option set before sendto.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &to.sin_addr);
    // A failed send, for example where no route to the address exists, is told apart from silence,
    // so that a caller can skip the check on such a machine.
    if (::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) <
        0) {
        ::close(fd);
        return std::nullopt;
    }
    pollfd p{fd, POLLIN, 0};
    std::string answer;
    // poll returns 0 after 1000 ms without a datagram; answer then stays empty, which is how
    // silence is reported. An expected silence therefore costs a full second.
    if (::poll(&p, 1, 1000) == 1) {
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) answer.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

std::string askDiscovery(int port, const std::string& text) {
    return askAt("127.0.0.1", port, text).value_or("");
}

TEST(AlpacaDiscoveryTest, AnswersTheDiscoveryTextWithTheHttpPortAndNothingElse) {
    // 11111 is only the HTTP port that the answer names. The discovery socket itself is started on
    // port 0, so the system picks a free one and port() tells which.
    AlpacaDiscovery discovery(11111);
    std::string error;
    ASSERT_TRUE(discovery.start("127.0.0.1", 0, error)) << error;
    EXPECT_EQ(askDiscovery(discovery.port(), "alpacadiscovery1"), "{\"AlpacaPort\":11111}");
    EXPECT_EQ(askDiscovery(discovery.port(), "hello"), "");
    EXPECT_EQ(askDiscovery(discovery.port(), "alpacadiscovery1"), "{\"AlpacaPort\":11111}")
        << "still serving after a stray datagram";
}

TEST(AlpacaDiscoveryTest, BroadcastsFromThisMachineAreAnsweredOnlyWhereTheServerIsReachable) {
    AlpacaDiscovery loopback(11111);
    std::string error;
    ASSERT_TRUE(loopback.start("127.0.0.1", 0, error)) << error;
    // Sent to loopback's broadcast-like address, not to 127.0.0.1 itself.
    EXPECT_EQ(askAt("127.255.255.255", loopback.port(), "alpacadiscovery1"),
              "{\"AlpacaPort\":11111}");
    // The limited broadcast, where this machine has a route for it.
    if (const auto answer = askAt("255.255.255.255", loopback.port(), "alpacadiscovery1"))
        EXPECT_EQ(*answer, "{\"AlpacaPort\":11111}");

    // A server on an address no interface here has is not reachable from
    // loopback: its discovery keeps quiet.
    AlpacaDiscovery elsewhere(22222);
    ASSERT_TRUE(elsewhere.start("192.0.2.1", 0, error)) << error;
    EXPECT_EQ(askAt("127.0.0.1", elsewhere.port(), "alpacadiscovery1"), "");
    AlpacaDiscovery everywhere(33333);
    ASSERT_TRUE(everywhere.start("0.0.0.0", 0, error)) << error;
    EXPECT_EQ(askAt("127.0.0.1", everywhere.port(), "alpacadiscovery1"), "{\"AlpacaPort\":33333}");
}

TEST(BridgeLinkTest, NoNightjarFailsAtOnce) {
    SocketBridgeLink link(remote::bridgeSocketPath(), 2000);
    const auto start = std::chrono::steady_clock::now();
    // The link is given 2000 ms but has to fail within one second, so the failure must come from
    // the absent socket and not from waiting out the time.
    EXPECT_FALSE(link.transact(remote::bridgeImageWidth, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Replies to each request with the request's own code and the value 77, so a 77 at the link's end
// shows that the reply came through the socket from this handler.
class FixedHandler : public remote::BridgeHandler {
  public:
    remote::BridgeReply handle(const remote::BridgeRequest& r) override {
        return remote::BridgeReply::of(r.code, 77);
    }
};

class NoLog : public host::StatusLogSink {
  public:
    void statusLog(const std::string&) override {}
};

TEST(BridgeLinkTest, ASilentNightjarTimesOutAndALaterOneIsFound) {
    SocketBridgeLink link(remote::bridgeSocketPath(), 200);
    FixedHandler handler;
    NoLog log;
    {
        // Listening but never served: the request is not answered.
        remote::BridgeSocketServer silent(handler, log);
        // listen is enough for the link to connect, because the kernel queues the connection. As
        // serveFor is not called in this block, the request stays unread and transact has to give
        // up by itself.
        std::string error;
        ASSERT_TRUE(silent.listen(remote::bridgeSocketPath(), error)) << error;
        EXPECT_FALSE(link.transact(remote::bridgeImageWidth, 0));
    }
    // Nightjar starts (again): the next request connects anew.
    remote::BridgeSocketServer server(handler, log);
    std::string error;
    ASSERT_TRUE(server.listen(remote::bridgeSocketPath(), error)) << error;
    // transact blocks until it has its reply, and the server works only while serveFor runs. So
    // the request goes on another thread while this one serves in slices of 10 ms until the future
    // is ready.
    auto reply =
        std::async(std::launch::async, [&] { return link.transact(remote::bridgeImageWidth, 0); });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        server.serveFor(10);
    const auto answered = reply.get();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->value, 77);
}

TEST(BridgeLinkTest, ARestartedNightjarIsReachedAgainButAnUnansweredRequestIsNotRepeated) {
    SocketBridgeLink link(remote::bridgeSocketPath(), 300);
    FixedHandler handler;
    NoLog log;
    // Sends one request through the shared link while the given server is served on this thread.
    // Both calls below use the same link, so the second starts with the connection left over from
    // the first server.
    auto ask = [&](remote::BridgeSocketServer& server) {
        auto reply = std::async(std::launch::async,
                                [&] { return link.transact(remote::bridgeStartLight, 100); });
        while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            server.serveFor(10);
        return reply.get();
    };
    std::string error;
    {
        // The block ends the first server's life while the link still holds its connection to it.
        // The second server then listens on the same path.
        remote::BridgeSocketServer first(handler, log);
        ASSERT_TRUE(first.listen(remote::bridgeSocketPath(), error)) << error;
        ASSERT_TRUE(ask(first));
    }
    remote::BridgeSocketServer second(handler, log);
    ASSERT_TRUE(second.listen(remote::bridgeSocketPath(), error)) << error;
    EXPECT_TRUE(ask(second)) << "the broken connection is replaced within the same call";

    // A peer that takes requests and never answers: the request goes out once.
    const std::string quietPath = remote::bridgeSocketPath() + "-quiet";
    // A plain socket is used here because it can take the bytes and count them without ever
    // replying.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", quietPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    auto received = std::async(std::launch::async, [&] {
        std::size_t bytes = 0;
        const int peer = ::accept(listener, nullptr, nullptr);
        pollfd p{peer, POLLIN, 0};
        char buffer[256];
        // The loop ends when the link closes or after a second of silence. That is longer than the
        // 200 ms given to the link, so a repeat sent on this connection after the time ran out
        // would still be counted.
        while (::poll(&p, 1, 1000) == 1) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            bytes += static_cast<std::size_t>(n);
        }
        ::close(peer);
        return bytes;
    });
    SocketBridgeLink quiet(quietPath, 200);
    EXPECT_FALSE(quiet.transact(remote::bridgeStartLight, 100));
    // Exactly one frame must have arrived; a repeat on the same connection would make it twice
    // requestFrameBytes.
    EXPECT_EQ(received.get(), remote::requestFrameBytes);
    ::close(listener);
}

}  // namespace
}  // namespace nj::ascom
