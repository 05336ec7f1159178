// Nightjar stopped (kill -STOP) under a running nightjar-ascom: every
// request ends within the driver's time limit, also many at once, and a
// request given up on is not carried out when nightjar runs again.
#include <sys/socket.h>
#include <sys/un.h>

#include <future>
#include <optional>

#include "remote/bridgesocket.h"
#include "tests/ascomdriver/peer/programs.h"
#include "tests/support/tempdir.h"

namespace nj::ascom {
namespace {

using namespace test;
using clock = std::chrono::steady_clock;

constexpr int limitMs = 500;
// What a busy machine may add to the limit; requests one after another
// would take a whole limit each.
constexpr auto slack = std::chrono::milliseconds(2500);

class OutageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeNightjarSettings(dir.dir());
        nightjar = startNightjar(dir.path());
        driver = std::make_unique<Driver>(dir.path(), limitMs);
        ASSERT_GT(driver->port(), 0) << driver->output();
        client = std::make_unique<Client>(driver->port());
        ASSERT_TRUE(waitFor([&] {
            return client->put("connected", "Connected=True")["ErrorNumber"] == 0;
        })) << readText(dir.path() / "nightjar.out");
    }

    // The answer and how long it took.
    template <class Call>
    std::pair<nlohmann::json, clock::duration> timed(Call call) const {
        const auto start = clock::now();
        nlohmann::json answer = call();
        return {answer, clock::now() - start};
    }

    std::size_t fitsFileCount() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            n += entry.path().extension() == ".fit";
        return n;
    }

    ::nj::test::TempDir dir;
    std::unique_ptr<Program> nightjar;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<Client> client;
};

TEST_F(OutageTest, EveryRequestToAStoppedNightjarFailsWithinTheLimitAndIsNotCarriedOutLater) {
    nightjar->pause();
    // More requests one after another than the bridge's queue of pending
    // connections holds.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto [answer, took] = timed([&] { return client->get("cameraxsize"); });
        EXPECT_EQ(answer["ErrorNumber"], 0x407);
        EXPECT_LT(took, std::chrono::milliseconds(limitMs) + slack);
    }
    const auto [started, took] =
        timed([&] { return client->put("startexposure", "Duration=0.1&Light=True"); });
    EXPECT_EQ(started["ErrorNumber"], 0x407);

    // Six at once: each ends within the limit, not one limit after another.
    std::vector<std::future<std::pair<nlohmann::json, clock::duration>>> parallel;
    for (int i = 0; i < 6; ++i)
        parallel.push_back(std::async(
            std::launch::async, [&] { return timed([&] { return client->get("camerastate"); }); }));
    for (auto& f : parallel) {
        const auto [answer, took] = f.get();
        EXPECT_EQ(answer["ErrorNumber"], 0x407);
        EXPECT_LT(took, std::chrono::milliseconds(limitMs) + slack);
    }

    nightjar->resume();
    // A busy machine may still let a request run out of time now; one that
    // did is not carried out either, so it is simply asked again. A driver
    // that never answers again fails here once, not once per request.
    const auto answer = [&](auto call) {
        nlohmann::json a;
        const bool answered = waitFor([&] {
            a = call();
            return a.contains("ErrorNumber") && a["ErrorNumber"] != 0x407;
        });
        return answered ? std::optional(a) : std::nullopt;
    };
    // The StartExposure that was answered 0x407 started nothing: the next
    // one is not refused as busy, and only its image is saved.
    const auto state = answer([&] { return client->get("camerastate"); });
    ASSERT_TRUE(state) << "no answer since nightjar runs again";
    EXPECT_EQ((*state)["Value"], 0);
    const auto ready = answer([&] { return client->get("imageready"); });
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["Value"], false);
    const auto exposure =
        answer([&] { return client->put("startexposure", "Duration=0.1&Light=True"); });
    ASSERT_TRUE(exposure);
    ASSERT_EQ((*exposure)["ErrorNumber"], 0);
    ASSERT_TRUE(waitFor([&] { return client->get("imageready")["Value"] == true; }));
    EXPECT_EQ(fitsFileCount(), 1u);
}

TEST_F(OutageTest, ADriverThatMustConnectToAStoppedNightjarGivesUpWithinTheLimit) {
    nightjar->pause();
    // The stopped nightjar's queue of pending connections is full.
    std::vector<int> pending;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                      remote::bridgeSocketPath().c_str());
        const bool queued =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        pending.push_back(fd);
        if (!queued) break;
    }
    ASSERT_LT(pending.size(), 64u) << "the queue never filled";

    // A second driver, not yet connected to nightjar.
    fs::create_directories(dir.path() / "second");
    Driver fresh(dir.path() / "second", limitMs);
    ASSERT_GT(fresh.port(), 0);
    const Client second(fresh.port());
    const auto [answer, took] = timed([&] { return second.put("connected", "Connected=True"); });
    EXPECT_EQ(answer["ErrorNumber"], 0x407);
    EXPECT_LT(took, std::chrono::milliseconds(limitMs) + slack);
    EXPECT_EQ(second.get("description")["ErrorNumber"], 0) << "the server is still serving";

    nightjar->resume();
    for (const int fd : pending) ::close(fd);
    EXPECT_TRUE(
        waitFor([&] { return second.put("connected", "Connected=True")["ErrorNumber"] == 0; }));
}

}  // namespace
}  // namespace nj::ascom
