// Guided captures end to end on virtual time: the sky simulator drifts half
// a pixel per image, the simulated mount moves its pointing while a
// direction is active, and the autoguider drives it over the serial line
// (a pseudo-terminal) or the parallel port's relays.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "capture/alignedstack.h"
#include "capture/capturesequence.h"
#include "guiding/autoguider.h"
#include "guiding/mountsender.h"
#include "guiding/mountsimulator.h"
#include "guiding/ptymountline.h"
#include "guiding/ptymountpeer.h"
#include "guiding/relayinputport.h"
#include "ports/termiosserial.h"
#include "sources/simulatorsource.h"
#include "tests/support/capturetimer.h"
#include "tests/support/quiethooks.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::guiding {
namespace {

// Runs whole captures on a virtual clock with guiding as a closed loop. The sequence takes images
// from the simulated sky and calls the fixture's hooks, which pass frames and images to the
// guider. The guider answers through the fixture's ports, over a serial line or relay patterns,
// and these move the simulated mount. The mount's offset feeds back into the sky, so a correction
// shows in later images. The pointing offset noted after each image is what the tests judge.
constexpr int imageCount = 50;
constexpr int imagePeriodMs = 2000;
constexpr double driftPerImage = 0.5;

sources::SkyParameters steadySky() {
    sources::SkyParameters p;
    p.jitterPixels = 0.0;
    p.seeingVariation = 0.0;
    // Half a pixel per 2000 ms is 0.5 * 60000 / 2000 = 15 pixels a minute. Jitter and seeing are
    // zero so that drift and mount alone move the star.
    p.driftXPerMinute = driftPerImage * 60000.0 / imagePeriodMs;
    return p;
}

class GuidedCapture : public ::testing::Test, public test::QuietHooks, public GuidePorts {
  protected:
    GuidedCapture()
        : QuietHooks(source),
          source(host, host, steadySky()),
          sequence({host, image, settings, longExposure, drift, matrix, *this}),
          guider(host, guide, *this) {
        source.connect(0);
        settings.imageDirectory = dir.path().string();
        settings.framesPerImage = 4;
        settings.totalImages = imageCount;
        settings.timeLapseMs = imagePeriodMs;
        settings.saveFits = false;
        host.setTimerListener(&ticks);
        ticks.sequence = &sequence;
        source.simulator().setPointingHook([this](double t) { return mountOffset(t); });
        // The brightest star well inside the frame for the whole run.
        for (const sources::VisibleStar& star : source.simulator().starsAt(0.0)) {
            if (star.x > 100 && star.x < 480 && star.y > 100 && star.y < 380) {
                starX = static_cast<int>(std::lround(star.x));
                starY = static_cast<int>(std::lround(star.y));
                break;
            }
        }
    }

    sources::SkyOffset mountOffset(double t) {
        // With a serial line the peer works on the mount too, so access goes through withMount.
        // The other tests have no peer and use the mount directly.
        if (peer) return peer->withMount([t](MountSimulator& m) { return m.offsetAt(t); });
        return mount.offsetAt(t);
    }

    void useSerialMount() {
        // The peer reads its time from stamp, which is set as the line is written, and not from
        // the source directly.
        peer = std::make_unique<PtyMountPeer>(mount, [this] { return stamp.load(); });
        ASSERT_TRUE(peer->start()) << peer->lastError();
        guide.guideComPort = 0;
        guide.serialFormat = formatLx200;
        guide.guideCommands = buildGuideCommands(formatLx200, false, 0);
    }
    void useRelays() {
        guide.guideComPort = 888;
        guide.guideCommands = buildGuideCommands(formatLx200, false, 0);
    }

    // Runs the sequence; the star's pointing offset after each image.
    void runCapture() {
        ASSERT_TRUE(sequence.start());
        host.runUntilIdle();
        ASSERT_EQ(static_cast<int>(offsets.size()), imageCount);
    }

    // --- CaptureHooks -----------------------------------------------------
    bool autoguidingActive() override { return guider.state.autoguideOn; }
    void startGuiding() override { guider.startGuiding(); }
    void guideFrameStep() override { guider.guideFrameStep(); }
    void guideImageStep() override {
        guider.guideImageStep(image, nullptr, settings.framesPerImage);
    }
    void stopGuiding() override { guider.stopGuiding(); }
    std::optional<capture::ReferencePatch> selectReferenceStar() override {
        const capture::ReferencePatch patch =
            capture::takeReferencePatch(image, starX, starY, 70, nullptr);
        guider.useReference(patch);
        return patch;
    }
    void imageFinished() override {
        offsets.push_back(source.simulator().pointingOffset(source.elapsedSeconds()));
    }

    // --- GuidePorts -------------------------------------------------------
    bool writeRelays(std::uint8_t pattern) override {
        // The pattern is recorded ahead of the failure check, so the list also holds writes that
        // did not reach the mount.
        relayWrites.push_back(pattern);
        if (failRelays) return false;
        mount.relayPins(pattern, RelayWiring{}, source.elapsedSeconds());
        return true;
    }
    bool relayAccessNeedsUnlock() override { return false; }
    bool unlockRelayAccess() override { return true; }
    ports::SerialStream* mountPort() override { return line.get(); }
    bool openMountPort(int comNumber) override {
        // The setting counts ports from 0, so guideComPort 0 arrives here as number 1.
        EXPECT_EQ(comNumber, 1);
        ports::SerialOpenResult opened = ports::TermiosSerial::open(peer->devicePath());
        if (!opened.stream) return false;
        opened.stream->setReadTimeouts(mountReadTimeouts);
        // Each write is stamped with the sky's time and taken in by the
        // mount before the virtual clock goes on.
        line = std::make_unique<PtyMountLine>(std::move(opened.stream), *peer,
                                              [this] { stamp = source.elapsedSeconds(); });
        ++portOpens;
        return true;
    }
    void closeMountPort() override {
        line.reset();
        ++portCloses;
    }

    test::TempDir dir;
    test::TestHost host;
    test::CaptureTimer ticks;
    sources::SimulatorSource source;
    imagefiles::WorkingImage image;
    common::CaptureSettings settings;
    common::LongExposureSettings longExposure;
    capture::DriftSettings drift;
    capture::ColourMatrix matrix{};
    capture::CaptureSequence sequence;
    GuideSettings guide;
    Autoguider guider;
    // The order matters for destruction as well: line goes before peer, and peer before the stamp
    // and the mount it uses.
    MountSimulator mount;
    std::atomic<double> stamp{0.0};
    std::unique_ptr<PtyMountPeer> peer;
    std::unique_ptr<ports::SerialStream> line;
    std::vector<sources::SkyOffset> offsets;
    std::vector<std::uint8_t> relayWrites;
    bool failRelays = false;
    int portOpens = 0;
    int portCloses = 0;
    int starX = -1;
    int starY = -1;
};

// The largest distance of the star from where it was at the reference image.
double worstOffset(const std::vector<sources::SkyOffset>& offsets) {
    double worst = 0;
    for (const sources::SkyOffset& o : offsets)
        worst = std::max(worst, std::hypot(o.x - offsets.front().x, o.y - offsets.front().y));
    return worst;
}

TEST_F(GuidedCapture, WithoutGuidingTheStarDriftsAboutTwentyFivePixels) {
    ASSERT_GE(starX, 0);
    runCapture();
    // 50 images have 49 steps of 0.5 between them, which makes 24.5 pixels.
    EXPECT_NEAR(offsets.back().x - offsets.front().x, (imageCount - 1) * driftPerImage, 1.0);
    EXPECT_TRUE(mount.commands().empty());
}

TEST_F(GuidedCapture, SerialLx200GuidingKeepsTheStarInPlace) {
    ASSERT_GE(starX, 0);
    useSerialMount();
    guider.state.autoguideOn = true;
    runCapture();
    EXPECT_LT(worstOffset(offsets), 2.0);
    EXPECT_EQ(portOpens, 1);
    EXPECT_EQ(portCloses, 1);
    peer->withMount([](MountSimulator& m) {
        EXPECT_EQ(m.commands().front(), ":RG#");  // the stop sent at the start: guide rate first
        EXPECT_FALSE(m.moving());
        return 0;
    });
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(host.logged(guideDivergingNotice));
    EXPECT_FALSE(host.logged(guideStarLostNotice));
}

TEST_F(GuidedCapture, AMirrorSetWrongRunsTheStarAwayAndGuidingSaysSoWithoutStopping) {
    ASSERT_GE(starX, 0);
    useSerialMount();
    // East and west exchanged: each correction pushes the star further.
    guide.guideCommands = buildGuideCommands(formatLx200, true, 0);
    guider.state.autoguideOn = true;
    std::vector<std::string> captions;
    guider.showWithoutWaiting = [&](const std::string& text) {
        captions.push_back(text);
        return true;
    };
    runCapture();  // all images taken
    EXPECT_GT(worstOffset(offsets), 8.0);
    EXPECT_TRUE(host.logged(guideDivergingNotice));
    EXPECT_TRUE(host.logged(guideStarLostNotice));
    EXPECT_NE(std::find(captions.begin(), captions.end(), guideDivergingNotice), captions.end());
    EXPECT_TRUE(host.messages.empty());  // no box held the capture
}

// The loop at the end masks out bits 4, 6 and 7, so 0x10 or 0x50 passes while bit 5 or a low bit
// fails. Bits 6 and 7 belong to the y axis and may appear.
TEST_F(GuidedCapture, ParallelRelayGuidingKeepsTheStarInPlaceAndEndsAtRest) {
    ASSERT_GE(starX, 0);
    useRelays();
    guider.state.autoguideOn = true;
    runCapture();
    EXPECT_LT(worstOffset(offsets), 2.0);
    ASSERT_FALSE(relayWrites.empty());
    EXPECT_EQ(relayWrites.back(), 0);
    EXPECT_FALSE(mount.moving());
    // Only the west relay (bit 4) pulls against a drift to the right.
    for (std::uint8_t pattern : relayWrites) EXPECT_EQ(pattern & ~0x10 & ~0xC0, 0) << int(pattern);
}

TEST_F(GuidedCapture, ImpulsesInFramesAlsoGuide) {
    ASSERT_GE(starX, 0);
    useRelays();
    // Frames are counted while they are taken, so images follow each other
    // without a time-lapse wait; the drift is still about half a pixel per image.
    guide.impulsesInFrames = true;
    guide.minImpulse = 1;
    guide.defaultImpulse = 2;
    // The limits count frames in this mode. An image of 10 frames allows at most 9, so an impulse
    // of 6 ends within its image; the usual 4 frames would cut it to 3.
    guide.maxImpulse = 6;
    settings.framesPerImage = 10;
    settings.timeLapseMs = 0;
    // 90 pixels a minute are 1.5 a second, so half a pixel takes a third of a second.
    source.simulator().setDrift(90.0, 0.0);
    guider.state.autoguideOn = true;
    runCapture();
    EXPECT_LT(worstOffset(offsets), 2.5);
    EXPECT_EQ(relayWrites.back(), 0);
}

TEST_F(GuidedCapture, RelayPortFailingMidwayIsReportedOnceAndTheCaptureGoesOn) {
    ASSERT_GE(starX, 0);
    useRelays();
    guider.state.autoguideOn = true;
    // 20000 ms is ten image periods, which leaves some 40 images of free drift, about 20 pixels,
    // well above the 10 asked for below.
    host.schedule(20000, [this] { failRelays = true; });
    runCapture();
    // The failure switches autoguiding off, so later images do not try the port again and the
    // message comes once.
    EXPECT_EQ(std::count(host.messages.begin(), host.messages.end(), guidePortFailedMessage), 1);
    EXPECT_FALSE(guider.state.autoguideOn);
    // Unguided from then on: the drift shows again.
    EXPECT_GT(offsets.back().x - offsets.front().x, 10.0);
}

TEST_F(GuidedCapture, AbortReturnsTheRelaysToRest) {
    ASSERT_GE(starX, 0);
    useRelays();
    guide.impulsesInFrames = true;
    guide.defaultImpulse = 3;
    guide.maxImpulse = 3;
    settings.framesPerImage = 10;
    guider.state.autoguideOn = true;
    // Abort while a frame-counted impulse is running.
    host.schedule(20000, [this] {
        // Makes sure that the abort falls inside an impulse; with the relays already at rest, the
        // check at the end would prove nothing.
        ASSERT_NE(relayWrites.back(), 0);
        sequence.requestAbort();
    });
    // runCapture does not fit here because it demands the full 50 images.
    ASSERT_TRUE(sequence.start());
    host.runUntilIdle();
    EXPECT_LT(static_cast<int>(offsets.size()), imageCount);
    EXPECT_EQ(relayWrites.back(), 0);
    EXPECT_FALSE(mount.moving());
}

}  // namespace
}  // namespace nj::guiding
