// The goto lines of scripts on an INDI telescope: chosen in "Autoguiding
// parameters" as a user chooses it, kept in the settings, and reached by a
// later run of the program; the telescope simulator's own coordinates are
// read back through indi_getprop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "guiding/guidesetup.h"
#include "guiding/guidingcommands.h"
#include "guiding/scopepad.h"
#include "tests/scripting/scripttestsupport.h"
#include "tests/support/indiserver.h"

namespace nj::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* telescope = "Telescope Simulator";

class IndiGoto : public ScriptTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "indiserver with indi_simulator_telescope did not start";
    }

    // "Autoguiding parameters": the INDI port, "Connect" on the server, the
    // telescope it lists (or none named); OK.
    void chooseIndiMount(app::CNightjarView& on, bool nameTheTelescope) {
        std::vector<std::string> listed;
        host.answerDialog<guiding::GuideSetupDialog>([&](guiding::GuideSetupDialog& d) {
            d.portChoice = guiding::indiPortChoice;
            d.indiServer = server.address();
            EXPECT_TRUE(d.listTelescopes && d.listTelescopes(d.indiServer, listed));
            d.indiDevice = nameTheTelescope && !listed.empty() ? listed.front() : "";
            return true;
        });
        on.runCommand(guiding::guideSetupKey);
        EXPECT_EQ(listed, std::vector<std::string>{telescope});
    }

    // Opening and closing the scope pad connects the telescope, still.
    void connectByPad(app::CNightjarView& on) {
        host.answerDialog<guiding::ScopePadDialog>([](guiding::ScopePadDialog&) { return true; });
        on.runCommand(guiding::manualCentringKey);
        ASSERT_EQ(text("CONNECTION.CONNECT"), "On");
    }

    std::string text(const std::string& name) const {
        return server.property(std::string(telescope) + "." + name);
    }
    double number(const std::string& name) const {
        const std::string value = text(name);
        return value.empty() ? std::nan("") : std::stod(value);
    }

    // The slew ended where it was sent, as the telescope itself reports.
    void arrivesAt(double ra, double dec) {
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (text("EQUATORIAL_EOD_COORD._STATE") != "Ok" ||
               std::abs(number("EQUATORIAL_EOD_COORD.DEC") - dec) > 1e-4) {
            ASSERT_LT(std::chrono::steady_clock::now(), end)
                << "RA " << number("EQUATORIAL_EOD_COORD.RA") << " DEC "
                << number("EQUATORIAL_EOD_COORD.DEC");
            std::this_thread::sleep_for(20ms);
        }
        // The simulator arrives a little behind in RA: it aims at the hour angle
        // of the moment the slew began.
        EXPECT_NEAR(number("EQUATORIAL_EOD_COORD.RA"), ra, 0.005);
    }

    // A goto line a short slew from where the telescope points now.
    std::string nearbyGoto(double& ra, double& dec) const {
        const double now = number("EQUATORIAL_EOD_COORD.RA");
        const int hours = static_cast<int>(now);
        const double minutes = std::round(((now - hours) * 60 + 3) * 10) / 10;
        ra = hours + minutes / 60;
        dec = 88.5;
        char line[64];
        std::snprintf(line, sizeof line, "goto:%02d %04.1f N88 30\n", hours, minutes);
        return line;
    }

    IndiServer server{{"indi_simulator_telescope"}};
};

TEST_F(IndiGoto, TheChosenTelescopeIsKeptAndAGotoOfTheNextRunArrives) {
    {
        app::CNightjarView first(host);
        chooseIndiMount(first, true);
        EXPECT_TRUE(first.guideSettings.indi());
        EXPECT_EQ(first.guideSettings.indiMountDevice, telescope);
    }
    // The next run of the program takes the mount from the kept settings.
    app::CNightjarView second(host);
    ASSERT_TRUE(second.guideSettings.indi());
    EXPECT_EQ(second.guideSettings.indiMountServer, server.address());
    EXPECT_EQ(second.guideSettings.indiMountDevice, telescope);
    connectByPad(second);
    double ra = 0, dec = 0;
    const std::string line = nearbyGoto(ra, dec);
    host.messages.clear();
    second.script.runScript(writeScript("goto.txt", line));
    arrivesAt(ra, dec);
    for (const std::string& m : host.messages)
        EXPECT_EQ(m.rfind("No response", 0), std::string::npos) << m;
}

TEST_F(IndiGoto, TheServersOneTelescopeServesWithoutItsName) {
    chooseIndiMount(view, false);
    EXPECT_EQ(view.guideSettings.indiMountDevice, "");
    connectByPad(view);
    double ra = 0, dec = 0;
    run(nearbyGoto(ra, dec));
    arrivesAt(ra, dec);
    // Twice more, on the same connection.
    run(nearbyGoto(ra, dec));
    arrivesAt(ra, dec);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

// The telescope takes no altitude and azimuth: refused as a mount that
// cannot make the move; nothing is sent to it.
TEST_F(IndiGoto, AnAltAzGotoTheTelescopeCannotTakeIsRefused) {
    chooseIndiMount(view, false);
    run("gotoaltaz:+12 34 355 32\n");
    EXPECT_NE(std::find(host.messages.begin(), host.messages.end(),
                        "Scope cannot do requested move [the telescope takes no altitude and "
                        "azimuth]"),
              host.messages.end());
}

// A parked telescope does not begin the slew: refused with its own words.
TEST_F(IndiGoto, AGotoAParkedTelescopeDoesNotBeginIsRefusedWithWhatItSaid) {
    chooseIndiMount(view, false);
    connectByPad(view);
    const std::string prefix = std::string(telescope) + ".";
    // Parked where it points, so that parking takes no slew.
    ASSERT_TRUE(server.setProperty(prefix + "TELESCOPE_PARK_OPTION.PARK_CURRENT=On"));
    ASSERT_TRUE(server.setProperty(prefix + "TELESCOPE_PARK.PARK=On"));
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (text("TELESCOPE_PARK.PARK") != "On" || text("TELESCOPE_PARK._STATE") != "Ok") {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the telescope did not park";
        std::this_thread::sleep_for(20ms);
    }
    host.messages.clear();
    run("goto:01 00.0 N80 00\n");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("Scope cannot do requested move [", 0), 0u)
        << host.messages[0];
    EXPECT_NE(host.messages[0].find("unpark"), std::string::npos) << host.messages[0];
    EXPECT_EQ(text("TELESCOPE_PARK.PARK"), "On");
}

TEST_F(IndiGoto, AServerThatStopsAnsweringIsReportedAsASilentMount) {
    chooseIndiMount(view, false);
    connectByPad(view);
    host.messages.clear();
    server.pause();
    const auto start = std::chrono::steady_clock::now();
    run("goto:01 00.0 N80 00\n");
    const auto took = std::chrono::steady_clock::now() - start;
    server.resume();
    EXPECT_LT(took, std::chrono::milliseconds(guiding::indiAnswerLimitMs + 2000));
    EXPECT_NE(std::find(host.messages.begin(), host.messages.end(),
                        "No response from telescope after MS command.  Please check connection "
                        "and port number in script."),
              host.messages.end());
}

TEST_F(IndiGoto, EscapeEndsTheWaitForASilentTelescope) {
    chooseIndiMount(view, false);
    connectByPad(view);
    host.messages.clear();
    server.pause();
    host.schedule(host.now() + 100, [this] { view.onKey(app::ViewKey::escape); });
    const auto start = std::chrono::steady_clock::now();
    run("goto:01 00.0 N80 00\n");
    const auto took = std::chrono::steady_clock::now() - start;
    server.resume();
    EXPECT_LT(took, std::chrono::milliseconds(guiding::indiAnswerLimitMs));
    EXPECT_NE(std::find(host.messages.begin(), host.messages.end(),
                        "No response from telescope after MS command.  Please check connection "
                        "and port number in script."),
              host.messages.end());
}

TEST_F(IndiGoto, AServerGoneMidGotoIsReportedAndTheScriptGoesOn) {
    chooseIndiMount(view, false);
    connectByPad(view);
    host.messages.clear();
    // The server goes while the first goto waits for its answer; the second
    // finds no server at all and is silent at every step.
    host.schedule(host.now() + 1, [this] { server.stop(); });
    const auto start = std::chrono::steady_clock::now();
    run("goto:01 00.0 N80 00\ngoto:02 00.0 N80 00\nmessage:after\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const auto count = [this](const char* text) {
        return std::count(host.messages.begin(), host.messages.end(), std::string(text));
    };
    EXPECT_EQ(count("No response from telescope after Sr command.  Please check connection and "
                    "port number in script."),
              1);
    EXPECT_EQ(count("No response from telescope after Dec command.  Please check connection and "
                    "port number in script."),
              1);
    EXPECT_EQ(count("No response from telescope after MS command.  Please check connection and "
                    "port number in script."),
              2);
    EXPECT_EQ(scriptMessages(), std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace nj::test
