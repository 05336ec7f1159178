// The autoguider's rules on scripted star tracks: impulse adaptation, the
// correction sent for each shift, relay patterns and their timing.
#include "guiding/autoguider.h"

#include <gtest/gtest.h>

#include "guiding/impulserule.h"
#include "tests/guiding/recordingstream.h"
#include "tests/support/testhost.h"

namespace nj::guiding {
namespace {

// Runs the guiding rules without hardware: synthetic images supply the star's shift, the test host
// supplies virtual time, and the ports record what is sent. The guider compares an image with the
// reference patch, picks a command and an impulse length for each axis, and ends the impulses by
// time or by frame count. Tests change the settings after the guider is built, and it follows
// them. The reference has to be given before an image step.
class ScriptedPorts : public GuidePorts {
  public:
    std::vector<std::pair<std::int64_t, std::uint8_t>> relays;  // (virtual ms, pattern)
    test::RecordingStream* stream = nullptr;
    test::TestHost* host = nullptr;
    bool writeRelays(std::uint8_t pattern) override {
        relays.emplace_back(host->now(), pattern);
        return true;
    }
    bool relayAccessNeedsUnlock() override { return false; }
    bool unlockRelayAccess() override { return true; }
    ports::SerialStream* mountPort() override { return stream; }
    bool openMountPort(int) override { return stream != nullptr; }
    void closeMountPort() override {}
};

// A 40 x 40 image with one bright pixel, the guide star, at (20, 20); the
// reference patch is taken around it before the star moves.
struct StarImage {
    imagefiles::WorkingImage image;
    StarImage() {
        image.imageWidth = 40;
        image.imageHeight = 40;
        image.planeRed.assign(1600, 0);
        // Pixels are stored row by row, so (x, y) is at y * 40 + x, here index 820 of 1600.
        image.planeRed[20 * 40 + 20] = 1000;
    }
    capture::ReferencePatch patch() const {
        return capture::takeReferencePatch(image, 20, 20, 5, nullptr);
    }
    void moveStarTo(int x, int y) {
        image.planeRed.assign(1600, 0);
        image.planeRed[y * 40 + x] = 1000;
    }
};

class AutoguiderRules : public ::testing::Test {
  protected:
    // The guider is declared last because it is built from the other three members, which must
    // exist before it and outlive it.
    AutoguiderRules() : guider(host, settings, ports) {
        ports.host = &host;
        settings.guideCommands = buildGuideCommands(formatLx200, false, 0);
        guider.startGuiding();
        guider.state.autoguideOn = true;
    }
    test::TestHost host;
    GuideSettings settings;
    ScriptedPorts ports;
    Autoguider guider;
};

TEST(ImpulseRule, GrowsByAFifthAtLeastOneAndShrinksByAFifth) {
    // The two numbers after the length are the shifts of two successive images, and the last two
    // are the limits. Equal signs, or zero twice, grow the impulse and other pairs shrink it. 240
    // * 1.2 = 288 is therefore held at 250.
    EXPECT_EQ(adaptImpulse(100, 1, 1, 50, 250), 120);
    EXPECT_EQ(adaptImpulse(4, 0, 0, 1, 250), 5);  // trunc(4.8) is 4 again
    EXPECT_EQ(adaptImpulse(240, -1, -1, 50, 250), 250);
    EXPECT_EQ(adaptImpulse(100, 1, -1, 50, 250), 80);
    // A single zero counts as a change of sign: 55 * 0.8 = 44, raised to the lower limit of 50.
    EXPECT_EQ(adaptImpulse(55, 1, 0, 50, 250), 50);
}

TEST_F(AutoguiderRules, StarDriftingRightGetsImpulsesThatAdapt) {
    std::vector<int> sent;
    // An impulse is sent first and adapted afterwards for the next image. No shift came before the
    // first image, so 2 after 0 shrinks 100 to 80; from then on 2 follows 2, giving 96, 115 (from
    // 115.2) and 138.
    for (int image = 0; image < 5; ++image) {
        guider.chooseCorrection(2, 0, 10);
        sent.push_back(guider.state.raPulseLeft);
    }
    EXPECT_EQ(sent, (std::vector<int>{100, 80, 96, 115, 138}));
    // The y axis saw no shift, as before, each time: it grew.
    EXPECT_EQ(guider.state.decPulseLength, 247);
}

TEST_F(AutoguiderRules, CorrectionTextJoinsTheAxesWithATilde) {
    // Negative x means the star went left and is answered with east; positive y means down and is
    // answered with south.
    const GuideCorrection c = guider.chooseCorrection(-1, 3, 10);
    EXPECT_EQ(c.text, "#:Me#~#:Ms#");
    EXPECT_EQ(settings.guideCommands.slot[slotRunningX], "#:Me#");
    EXPECT_EQ(settings.guideCommands.slot[slotRunningY], "#:Ms#");
    // A zero shift also empties the running slot, so the previous command does not linger there.
    EXPECT_TRUE(guider.chooseCorrection(0, 0, 10).text.empty());
    EXPECT_TRUE(settings.guideCommands.slot[slotRunningX].empty());
}

TEST_F(AutoguiderRules, FrameModeLimitsTheImpulseToTheImage) {
    settings.impulsesInFrames = true;
    guider.state.raPulseLength = 25;
    guider.chooseCorrection(1, 0, 10);
    // The 25 frames are cut to one less than the 10 frames of an image.
    EXPECT_EQ(guider.state.raPulseLeft, 9);
}

TEST_F(AutoguiderRules, RelaysPulseForTheImpulseAndReturnToRest) {
    // 888 selects the relays instead of a serial port. The fixture started guiding before this
    // choice, so guiding is started again.
    settings.guideComPort = 888;
    guider.startGuiding();
    StarImage star;
    guider.useReference(star.patch());
    // The star moved one pixel right and two down: west and south, x 100 ms,
    // y 100 ms; equal lengths release y first, then x.
    star.moveStarTo(21, 22);
    const std::int64_t start = host.now();
    guider.guideImageStep(star.image, nullptr, 10);
    using P = std::pair<std::int64_t, std::uint8_t>;
    // West is 0x10 and south 0x40, together 0x50. After 100 ms south is released, leaving 0x10,
    // and at the same virtual time west, leaving 0. Both impulses are over when guideImageStep
    // returns.
    EXPECT_EQ(ports.relays, (std::vector<P>{{start, 0x50}, {start + 100, 0x10}, {start + 100, 0}}));
    EXPECT_EQ(guider.state.lastGuideDx, 1);
    EXPECT_EQ(guider.state.lastGuideDy, 2);
}

TEST_F(AutoguiderRules, ActiveLowInvertsEveryPattern) {
    settings.guideComPort = 888;
    settings.activeLow = true;
    guider.startGuiding();
    StarImage star;
    guider.useReference(star.patch());
    star.moveStarTo(20, 19);  // up: north, bit 7 pulled low
    guider.guideImageStep(star.image, nullptr, 10);
    // One write starts the move and one follows as each axis ends, even the axis without an
    // impulse. North is 0x80, inverted 0x80 ^ 0xFF = 0x7F.
    ASSERT_EQ(ports.relays.size(), 3u);
    EXPECT_EQ(ports.relays[0].second, 0x7F);
    EXPECT_EQ(ports.relays.back().second, 0xFF);
    guider.stopGuiding();
    EXPECT_EQ(ports.relays.back().second, 0xF0);  // the rest value is the mask
}

TEST_F(AutoguiderRules, LosmandySendsTheYAxisFirstThenTheXAxis) {
    test::RecordingStream stream;
    ports.stream = &stream;
    settings.serialFormat = formatK108;
    settings.losmandy = true;
    settings.guideCommands = buildGuideCommands(formatK108, false, 0);
    // K108 commands wait for a # from the mount. Four are sent below, so ten answers are enough to
    // avoid an acknowledgement message.
    stream.answers.assign(10, "#");
    StarImage star;
    guider.useReference(star.patch());
    star.moveStarTo(19, 21);  // left and down: east, south
    guider.guideImageStep(star.image, nullptr, 10);
    // South is stopped before east starts, so the two axes do not overlap.
    EXPECT_EQ(stream.writes, (std::vector<std::string>{"N2\r\n", "F0\r\n", "N4\r\n", "F0\r\n"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(AutoguiderRules, FrameCountedSerialImpulseStopsAfterItsFrames) {
    test::RecordingStream stream;
    ports.stream = &stream;
    settings.impulsesInFrames = true;
    guider.state.raPulseLength = 3;
    const GuideCorrection c = guider.chooseCorrection(1, 0, 10);
    EXPECT_EQ(c.text, "#:Mw#");
    for (int frame = 0; frame < 2; ++frame) guider.guideFrameStep();
    EXPECT_TRUE(stream.writes.empty());
    guider.guideFrameStep();
    EXPECT_EQ(stream.writes, (std::vector<std::string>{"#:RG##:Q##:Qn##:Qs##:Qe##:Qw#"}));
}

TEST_F(AutoguiderRules, SilentMountIsShownPerMessageAndGuidingGoesOn) {
    test::RecordingStream stream;
    ports.stream = &stream;
    settings.guideCommands = buildGuideCommands(formatK108, false, 0);
    StarImage star;
    guider.useReference(star.patch());
    star.moveStarTo(22, 20);
    guider.guideImageStep(star.image, nullptr, 10);
    // The move, the x command again when the y impulse (none) ends, the stop.
    EXPECT_EQ(stream.writes, (std::vector<std::string>{"N3\r\n", "N3\r\n", "F0\r\n"}));
    EXPECT_EQ(host.messages, std::vector<std::string>(3, mountAckMessage));
    EXPECT_TRUE(guider.state.autoguideOn);
}

}  // namespace
}  // namespace nj::guiding
