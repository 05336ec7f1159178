// Guiding and the scope pad on an INDI telescope: indiserver running the
// telescope simulator, reached as the settings name it, with its
// coordinates read back through indi_getprop as an independent client.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "guiding/autoguider.h"
#include "guiding/indimount.h"
#include "guiding/scopepad.h"
#include "tests/support/indiserver.h"
#include "tests/support/testhost.h"

namespace nj::guiding {
namespace {

using namespace std::chrono_literals;

constexpr const char* telescope = "Telescope Simulator";

class IndiPorts : public GuidePorts {
  public:
    IndiMount* mount = nullptr;
    const GuideSettings* settings = nullptr;
    bool writeRelays(std::uint8_t) override { return true; }
    bool relayAccessNeedsUnlock() override { return false; }
    bool unlockRelayAccess() override { return true; }
    ports::SerialStream* mountPort() override { return nullptr; }
    bool openMountPort(int) override { return false; }
    void closeMountPort() override {}
    IndiMount* connectIndiMount() override {
        return mount->connect(settings->indiMountServer, settings->indiMountDevice) ? mount
                                                                                    : nullptr;
    }
};

// A 40 x 40 image with one bright pixel, the guide star.
struct StarImage {
    imagefiles::WorkingImage image;
    StarImage() { moveStarTo(20, 20); }
    void moveStarTo(int x, int y) {
        image.imageWidth = 40;
        image.imageHeight = 40;
        image.planeRed.assign(1600, 0);
        image.planeRed[y * 40 + x] = 1000;
    }
};

class IndiTelescopeTest : public ::testing::Test {
  protected:
    IndiTelescopeTest() : mount(host), guider(host, settings, ports) {
        settings.guideComPort = ports::indiGuidePort;
        settings.indiMountServer = server.address();
        ports.mount = &mount;
        ports.settings = &settings;
    }

    void SetUp() override {
        ASSERT_TRUE(server.running()) << "indiserver with indi_simulator_telescope did not start";
    }

    std::string text(const std::string& name) const {
        return server.property(std::string(telescope) + "." + name);
    }
    double property(const std::string& name) const {
        const std::string value = text(name);
        return value.empty() ? std::nan("") : std::stod(value);
    }

    // Waits (in real time, the telescope's own) until the value satisfies `ok`.
    template <class Ok>
    bool becomes(const std::string& name, Ok ok, std::chrono::seconds limit = 10s) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!ok(property(name))) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // The telescope connected and put near (ra, dec) at once, then slewed
    // the last bit so that it tracks there and only what we send moves it.
    void placeTelescope(double ra, double dec) {
        ASSERT_NE(ports.connectIndiMount(), nullptr);
        const std::string prefix = std::string(telescope) + ".";
        const auto coordinates = [&](double r, double d) {
            return prefix + "EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(r) + ";" +
                   std::to_string(d);
        };
        ASSERT_TRUE(server.setProperty(prefix + "ON_COORD_SET.SYNC=On"));
        ASSERT_TRUE(server.setProperty(coordinates(ra - 0.01, dec - 0.1)));
        ASSERT_TRUE(becomes("EQUATORIAL_EOD_COORD.DEC",
                            [dec](double v) { return std::abs(v - (dec - 0.1)) < 1e-6; }));
        ASSERT_TRUE(server.setProperty(prefix + "ON_COORD_SET.TRACK=On"));
        ASSERT_TRUE(server.setProperty(coordinates(ra, dec)));
        // The state still says "Ok" from the sync until the simulator takes
        // up the slew: the slew has ended only once it is there as well.
        const auto there = [&] {
            return text("EQUATORIAL_EOD_COORD._STATE") == "Ok" &&
                   std::abs(property("EQUATORIAL_EOD_COORD.RA") - ra) < 1e-3 &&
                   std::abs(property("EQUATORIAL_EOD_COORD.DEC") - dec) < 1e-2;
        };
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!there()) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the slew did not end";
            std::this_thread::sleep_for(20ms);
        }
    }

    int unacknowledged() const {
        int count = 0;
        for (const std::string& m : host.messages) count += m == mountAckMessage;
        return count;
    }

    test::IndiServer server{{"indi_simulator_telescope"}};
    test::TestHost host;
    GuideSettings settings;
    IndiPorts ports;
    IndiMount mount;
    Autoguider guider;
};

TEST_F(IndiTelescopeTest, TheServersOneTelescopeIsFoundWithoutItsName) {
    std::vector<std::string> names;
    ASSERT_TRUE(listIndiTelescopes(host, server.address(), names));
    EXPECT_EQ(names, std::vector<std::string>{telescope});
    ASSERT_NE(ports.connectIndiMount(), nullptr);
    EXPECT_EQ(mount.telescope()->deviceName(), telescope);
    EXPECT_EQ(text("CONNECTION.CONNECT"), "On");
    // A second connect to the same telescope keeps the connection.
    IndiTelescope* first = mount.telescope();
    ASSERT_NE(ports.connectIndiMount(), nullptr);
    EXPECT_EQ(mount.telescope(), first);
}

TEST_F(IndiTelescopeTest, AServerThatIsNotThereIsReportedAtOnce) {
    server.stop();
    std::vector<std::string> names;
    EXPECT_FALSE(listIndiTelescopes(host, settings.indiMountServer, names));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ports.connectIndiMount(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(indiConnectLimitMs + 2000));
}

// Rotation 0, no mirror: a star that moved up is corrected to the north, one
// that moved right to the west. North raises DEC, west lowers RA (the
// simulator's own convention, as indi_getprop shows it).
struct PulseCase {
    int dx, dy;
    const char* element;
    int sign;
};

class IndiGuidePulses : public IndiTelescopeTest,
                        public ::testing::WithParamInterface<PulseCase> {};

TEST_P(IndiGuidePulses, MoveTheTelescopeTheWayTheCorrectionSays) {
    const PulseCase c = GetParam();
    placeTelescope(10.0, 45.0);
    const double before = property(std::string("EQUATORIAL_EOD_COORD.") + c.element);
    settings.defaultImpulse = 400;
    guider.startGuiding();
    StarImage star;
    guider.useReference(capture::takeReferencePatch(star.image, 20, 20, 5, nullptr));
    star.moveStarTo(20 + c.dx, 20 + c.dy);
    const std::int64_t started = host.now();
    guider.guideImageStep(star.image, nullptr, 10);
    guider.stopGuiding();
    EXPECT_EQ(unacknowledged(), 0) << (host.messages.empty() ? "" : host.messages.front());
    // In milliseconds the step lasts until the telescope has ended the pulse.
    EXPECT_GE(host.now(), started);
    // 400 ms at half the sidereal rate: 3 arc seconds of DEC, 0.2 s of RA;
    // the simulator shows the move at its next poll.
    const std::string coordinate = std::string("EQUATORIAL_EOD_COORD.") + c.element;
    const double expected = std::string(c.element) == "DEC" ? 3.0 / 3600 : 0.2 / 3600;
    EXPECT_TRUE(becomes(coordinate, [&](double v) { return std::abs(v - before) > expected / 4; }));
    const double after = property(coordinate);
    EXPECT_GT((after - before) * c.sign, 0) << c.element << " " << before << " -> " << after;
    EXPECT_LT(std::abs(after - before), expected * 1.5);
}

INSTANTIATE_TEST_SUITE_P(Directions, IndiGuidePulses,
                         ::testing::Values(PulseCase{0, -2, "DEC", +1},  // up: north
                                           PulseCase{0, 2, "DEC", -1},   // down: south
                                           PulseCase{2, 0, "RA", -1},    // right: west
                                           PulseCase{-2, 0, "RA", +1}    // left: east
                                           ));

// Impulses counted in frames: the pulse lasts that many frames of the time
// one frame took; with the Losmandy restriction the x pulse waits until
// the y pulse's frames have run out.
TEST_F(IndiTelescopeTest, FramePulsesLastTheirFramesAndLosmandyRunsThemOneAfterTheOther) {
    placeTelescope(10.0, 45.0);
    settings.impulsesInFrames = true;
    settings.defaultImpulse = 4;
    settings.maxImpulse = 10;
    settings.losmandy = true;
    guider.startGuiding();
    guider.state.autoguideOn = true;
    const auto frame = [this] {
        host.runFor(100);
        guider.guideFrameStep();
    };
    for (int i = 0; i < 3; ++i) frame();
    StarImage star;
    guider.useReference(capture::takeReferencePatch(star.image, 20, 20, 5, nullptr));
    star.moveStarTo(22, 18);  // right and up: west and north
    const double dec = property("EQUATORIAL_EOD_COORD.DEC");
    const double ra = property("EQUATORIAL_EOD_COORD.RA");
    guider.guideImageStep(star.image, nullptr, 10);
    // 4 frames of 100 ms north; nothing west yet.
    EXPECT_TRUE(
        becomes("EQUATORIAL_EOD_COORD.DEC", [dec](double v) { return v - dec > 3.0 / 3600 / 4; }));
    EXPECT_EQ(text("TELESCOPE_TIMED_GUIDE_WE._STATE"), "Idle");
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_TRUE(
        becomes("EQUATORIAL_EOD_COORD.RA", [ra](double v) { return ra - v > 0.2 / 3600 / 4; }));
    EXPECT_LT(property("EQUATORIAL_EOD_COORD.DEC") - dec, 3.0 / 3600 * 1.5);
    guider.stopGuiding();
    EXPECT_EQ(unacknowledged(), 0) << (host.messages.empty() ? "" : host.messages.front());
}

TEST_F(IndiTelescopeTest, AServerThatStopsAnsweringMidPulseIsReportedWithinTheLimit) {
    placeTelescope(10.0, 45.0);
    guider.startGuiding();
    StarImage star;
    guider.useReference(capture::takeReferencePatch(star.image, 20, 20, 5, nullptr));
    star.moveStarTo(20, 22);
    server.pause();
    const auto start = std::chrono::steady_clock::now();
    guider.guideImageStep(star.image, nullptr, 10);
    const auto took = std::chrono::steady_clock::now() - start;
    server.resume();
    EXPECT_EQ(unacknowledged(), 1);
    EXPECT_LT(took, std::chrono::milliseconds(settings.defaultImpulse + indiAnswerLimitMs + 1500));
    EXPECT_TRUE(host.logged("Mount did not acknowledge a command"));
}

TEST_F(IndiTelescopeTest, AServerGoneMidPulseIsReportedAtOnce) {
    placeTelescope(10.0, 45.0);
    settings.defaultImpulse = 2000;
    guider.startGuiding();
    StarImage star;
    guider.useReference(capture::takeReferencePatch(star.image, 20, 20, 5, nullptr));
    star.moveStarTo(20, 22);
    // The server goes while the pulse runs: the step sees it lost.
    host.schedule(host.now() + 100, [this] { server.stop(); });
    const auto start = std::chrono::steady_clock::now();
    guider.guideImageStep(star.image, nullptr, 10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(unacknowledged(), 1);
}

TEST_F(IndiTelescopeTest, ThePadMovesTheTelescopeWhileAButtonIsHeld) {
    placeTelescope(10.0, 45.0);
    ScopePadLinks links;
    links.connectIndi = [this] { return ports.connectIndiMount(); };
    ScopePad pad(host, settings, links);
    EXPECT_TRUE(pad.holdToMove());
    // The pad opens at the slowest of the telescope's rates.
    EXPECT_EQ(text("TELESCOPE_SLEW_RATE.1x"), "On");
    pad.setSpeed(3);
    EXPECT_EQ(text("TELESCOPE_SLEW_RATE.4x"), "On");

    pad.press(Compass::north);
    EXPECT_EQ(text("TELESCOPE_MOTION_NS.MOTION_NORTH"), "On");
    EXPECT_TRUE(becomes("EQUATORIAL_EOD_COORD.DEC", [](double v) { return v > 45.01; }));
    pad.release(Compass::north);
    EXPECT_EQ(text("TELESCOPE_MOTION_NS.MOTION_NORTH"), "Off");
    // Let go, it stays where it is.
    const double stopped = property("EQUATORIAL_EOD_COORD.DEC");
    std::this_thread::sleep_for(600ms);
    EXPECT_NEAR(property("EQUATORIAL_EOD_COORD.DEC"), stopped, 1e-3);

    pad.press(Compass::west);
    const double ra = property("EQUATORIAL_EOD_COORD.RA");
    EXPECT_TRUE(becomes("EQUATORIAL_EOD_COORD.RA", [ra](double v) { return v < ra - 0.001; }));
    pad.stopPressed();
    EXPECT_EQ(text("TELESCOPE_MOTION_WE.MOTION_WEST"), "Off");
    pad.close();
    EXPECT_EQ(unacknowledged(), 0) << (host.messages.empty() ? "" : host.messages.front());
}

TEST_F(IndiTelescopeTest, APadOnASilentServerSaysSoAndDoesNotHang) {
    placeTelescope(10.0, 45.0);
    ScopePadLinks links;
    links.connectIndi = [this] { return ports.connectIndiMount(); };
    ScopePad pad(host, settings, links);
    server.pause();
    const auto start = std::chrono::steady_clock::now();
    pad.press(Compass::south);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(indiAnswerLimitMs + 1500));
    server.resume();
    EXPECT_EQ(unacknowledged(), 1);
}

}  // namespace
}  // namespace nj::guiding
