// The scope pad over a serial line (its own handle) and over the relays.
#include "guiding/scopepad.h"

#include <gtest/gtest.h>

#include "tests/guiding/recordingstream.h"
#include "tests/support/testhost.h"

namespace nj::guiding {
namespace {

using Writes = std::vector<std::string>;

// The fixture owns the stream and the pad gets only a handle on it, so writes and the open flag
// can still be checked after the pad is gone.
class ScopePadSerial : public ::testing::Test {
  protected:
    // Format and port are set before the pad is built because its constructor already opens the
    // line. The hundred queued hashes acknowledge whatever it sends, so no acknowledgement
    // messages disturb the checks.
    std::unique_ptr<ScopePad> openPad(int format) {
        settings.serialFormat = format;
        settings.guideComPort = 2;
        ScopePadLinks links;
        stream.answers.assign(100, "#");
        links.openSerial = [this](int com) -> std::unique_ptr<ports::SerialStream> {
            openedCom = com;
            return std::make_unique<test::StreamHandle>(stream);
        };
        return std::make_unique<ScopePad>(host, settings, links);
    }
    test::TestHost host;
    GuideSettings settings;
    test::RecordingStream stream;
    int openedCom = 0;
};

TEST_F(ScopePadSerial, Lx200SpeedChangeResendsMovingDirectionsWestEastSouthNorth) {
    auto pad = openPad(formatLx200);
    // The setting counts ports from 0 and the opener from 1: setting 2 opens COM 3.
    EXPECT_EQ(openedCom, 3);
    // Nothing is moving yet, so the new speed is only remembered. It shows up later as the "#:RM#"
    // in front of the two moves.
    pad->setSpeed(2);  // "Fast"
    pad->press(Compass::north);
    pad->press(Compass::east);
    // North was pressed first, but the repeat goes through the directions in the fixed order west,
    // east, south, north, so east is sent before north.
    pad->setSpeed(0);  // "Slowest"
    EXPECT_EQ(stream.writes, (Writes{"#:Q##:Qn##:Qs##:Qe##:Qw#", "#:RM##:Mn#", "#:RM##:Me#",
                                     "#:RG##:Me#", "#:RG##:Mn#"}));
    EXPECT_EQ(pad->padMoving(), ScopePad::movingNorth | ScopePad::movingEast);
    // South replaces north on the same axis and leaves the east move alone.
    pad->press(Compass::south);
    EXPECT_EQ(pad->padMoving(), ScopePad::movingSouth | ScopePad::movingEast);
    pad->stopPressed();
    EXPECT_EQ(pad->padMoving(), 0);
}

TEST_F(ScopePadSerial, K108SpeedButtonsResendTheSameCommand) {
    auto pad = openPad(formatK108);
    pad->press(Compass::north);
    pad->press(Compass::east);
    // The K108 moves carry no rate, so the repeated texts equal the first ones: east "N4", then
    // north "N1".
    pad->setSpeed(3);
    EXPECT_EQ(stream.writes, (Writes{"F0\r\n", "N1\r\n", "N4\r\n", "N4\r\n", "N1\r\n"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ScopePadSerial, DismissingThePadStopsTheMountAndClosesThePort) {
    auto pad = openPad(formatK108);
    pad->press(Compass::west);
    // The destructor sends the stop command and closes the port, so a mount in motion is not left
    // running.
    pad.reset();  // closed by the window's close box: no "Close" pressed
    EXPECT_EQ(stream.writes, (Writes{"F0\r\n", "N3\r\n", "F0\r\n"}));
    EXPECT_FALSE(stream.open);
}

TEST_F(ScopePadSerial, PortThatDidNotOpenShowsTheAcknowledgementMessagePerMessage) {
    settings.serialFormat = formatNexStar;
    ScopePadLinks links;
    links.openSerial = [](int) { return std::unique_ptr<ports::SerialStream>(); };
    ScopePad pad(host, settings, links);
    pad.press(Compass::north);  // "T\00", RA, Dec
    EXPECT_EQ(host.messages, std::vector<std::string>(3, mountAckMessage));
}

// The last two fields are the whole port bytes expected on pressing the button and on stopping.
struct RelayCase {
    bool activeLow;
    bool shared;
    Compass direction;
    std::uint8_t pressed;
    std::uint8_t stopped;
};

class ScopePadRelays : public ::testing::TestWithParam<RelayCase> {};

TEST_P(ScopePadRelays, ButtonPullsOneRelayAndStopReleasesAll) {
    const RelayCase& c = GetParam();
    test::TestHost host;
    GuideSettings settings;
    settings.guideComPort = 888;
    settings.activeLow = c.activeLow;
    std::vector<std::uint8_t> written;
    ScopePadLinks links;
    links.writeParallel = [&written](std::uint8_t v) { written.push_back(v); };
    links.sharedWithCamera = c.shared;
    // Camera bits are the low four (mask 0x0F) with 03 set. On a shared port they must come
    // through unchanged in both writes, or a relay press would disturb the camera.
    links.cameraState = 0x03;
    links.cameraMask = 0x0F;
    ScopePad pad(host, settings, links);
    pad.press(c.direction);
    pad.stopPressed();
    EXPECT_EQ(written, (std::vector<std::uint8_t>{c.pressed, c.stopped}));
}

// Active low and shared: rest is 0xF0 | 0x03 = 0xF3, and north clears bit 7, giving 0x73. Active
// high and shared: rest is 0x03, and east sets bit 5, giving 0x23. Not shared, the low bits simply
// rest with the others, at 0xFF or 0x00.
INSTANTIATE_TEST_SUITE_P(Cases, ScopePadRelays,
                         ::testing::Values(RelayCase{true, true, Compass::north, 0x73, 0xF3},
                                           RelayCase{true, false, Compass::north, 0x7F, 0xFF},
                                           RelayCase{false, false, Compass::west, 0x10, 0x00},
                                           RelayCase{false, true, Compass::east, 0x23, 0x03}));

TEST(ScopePadRelays, ClosingReleasesAPulledRelay) {
    test::TestHost host;
    GuideSettings settings;
    settings.guideComPort = 956;
    std::vector<std::uint8_t> written;
    ScopePadLinks links;
    links.writeParallel = [&written](std::uint8_t v) { written.push_back(v); };
    {
        ScopePad pad(host, settings, links);
        pad.press(Compass::south);
    }
    // South is pin 6, so the press writes 0x40. No stop was pressed; the 0x00 comes from the pad's
    // destructor at the end of the inner block.
    EXPECT_EQ(written, (std::vector<std::uint8_t>{0x40, 0x00}));
}

}  // namespace
}  // namespace nj::guiding
