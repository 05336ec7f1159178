/*
 * Takes the simulated camera through connecting, grabbing, previewing and handing out its
 * pictures. Each test gets a fresh host and an unconnected source built on it, and moves time
 * forward with host.runFor(), so a picture can be compared with the sky at an exact second.
 * Pictures leave by two paths: a grab after connecting feeds the clipboard and the file, while
 * live video delivers frames without a grab once its mode is set. Disconnecting closes both paths,
 * and a change of frame size makes the last grab unusable until the next one.
 */
#include "sources/simulatorsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "imagefiles/dibframe.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

class SimulatorSourceTest : public testing::Test {
  protected:
    // Declared before the source, which is built from it and must be destroyed first.
    test::TestHost host;
    SimulatorSource source{host, host};
};

TEST_F(SimulatorSourceTest, ConnectsAsAVfwDriverWithoutDialogs) {
    EXPECT_EQ(source.kind(), common::SourceKind::vfw);
    EXPECT_EQ(source.name(), "Sky simulator");
    EXPECT_LE(source.name().size(), 20u);  // VfW driver names hold 20 characters
    EXPECT_FALSE(source.isConnected());
    // The size is known before connecting.
    EXPECT_EQ(source.frameSize().width, 640);
    EXPECT_EQ(source.frameSize().height, 480);

    ASSERT_TRUE(source.connect(2));
    EXPECT_TRUE(source.isConnected());
    const SourceCapabilities caps = source.capabilities();
    EXPECT_EQ(caps.deviceIndex, 2);
    EXPECT_TRUE(caps.captureInitialised);
    EXPECT_FALSE(caps.hasOverlay);
    EXPECT_FALSE(caps.hasSourceDialog);
    EXPECT_FALSE(caps.hasFormatDialog);
    EXPECT_FALSE(caps.hasDisplayDialog);
    // Each refusal matches a capability reported as false above; the compression dialog has no
    // such flag in this list and is refused as well.
    EXPECT_FALSE(source.showSourceDialog());
    EXPECT_FALSE(source.showFormatDialog());
    EXPECT_FALSE(source.showDisplayDialog());
    EXPECT_FALSE(source.showCompressionDialog());

    source.setPreviewInterval(100);
    source.setLiveVideo(LiveVideoMode::preview);
    EXPECT_EQ(source.previewIntervalMs(), 100);
    EXPECT_EQ(source.liveVideo(), LiveVideoMode::preview);

    // Disconnecting also turns live video off, although the mode was never set back by hand.
    source.disconnect();
    EXPECT_FALSE(source.isConnected());
    EXPECT_EQ(source.liveVideo(), LiveVideoMode::none);
}

TEST_F(SimulatorSourceTest, RefusesDriverIndicesOutsideTheVfwRange) {
    // The nearest values on either side of the driver slots 0 to 4.
    for (int index : {-1, 5}) {
        EXPECT_FALSE(source.connect(index)) << index;
        EXPECT_FALSE(source.isConnected()) << index;
    }
}

// Checks the two conditions apart: first no connection, then a connection without a grab, and last
// a grab followed by a disconnect.
TEST_F(SimulatorSourceTest, DeliversNothingWithoutAConnectionAndAGrab) {
    test::TempDir dir;
    const std::string path = dir.file("tempgrab.bmp");
    EXPECT_FALSE(source.grab());
    ASSERT_TRUE(source.connect(0));
    EXPECT_FALSE(source.copyFrameToClipboard());
    EXPECT_FALSE(source.saveFrameToFile(path));
    EXPECT_FALSE(host.clipboardBitmapValue.has_value());
    // A refused save must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(path));

    // A frame is held when the source disconnects, so the refusals that follow show that an old
    // grab is not handed out afterwards.
    ASSERT_TRUE(source.grab());
    source.disconnect();
    EXPECT_FALSE(source.grab());
    EXPECT_FALSE(source.copyFrameToClipboard());
    EXPECT_FALSE(source.startRecording({dir.file("temp.avi"), 1}));
}

TEST_F(SimulatorSourceTest, GrabRendersTheSkyAtTheClockTime) {
    // Lets the clock run before the second source exists. Its time must count from its own
    // construction: 60 seconds at the grab, not 65.
    host.runFor(5000);
    SimulatorSource late(host, host);  // its sky starts now
    late.setDrift(12, -6);
    ASSERT_TRUE(late.connect(0));
    host.runFor(60000);
    ASSERT_TRUE(late.grab());
    EXPECT_DOUBLE_EQ(late.elapsedSeconds(), 60.0);
    // Rendering again for the same second and exposure has to give the same bytes, so the picture
    // must depend on nothing that changes between two calls. The drift set above makes the time
    // matter.
    EXPECT_EQ(late.lastFrame().topDownBgr,
              late.simulator().render(60.0, late.simulator().exposureSeconds()).topDownBgr);
}

TEST_F(SimulatorSourceTest, ClipboardAndScratchFileCarryTheSamePixels) {
    source.setColour(true);
    source.simulator().setGain(0.5);
    source.simulator().setExposureSeconds(4.0);  // stars well above the sky
    ASSERT_TRUE(source.connect(0));
    // Puts the grab one second into the sky, the time passed to starPosition() further down.
    host.runFor(1000);
    ASSERT_TRUE(source.grab());
    ASSERT_TRUE(source.copyFrameToClipboard());
    test::TempDir dir;
    const std::string path = dir.file("tempgrab.bmp");
    ASSERT_TRUE(source.saveFrameToFile(path));

    ASSERT_TRUE(host.clipboardBitmapValue.has_value());
    const host::ClipboardBitmap& clip = *host.clipboardBitmapValue;
    ASSERT_EQ(clip.width, 640);
    ASSERT_EQ(clip.height, 480);
    ASSERT_EQ(clip.bitsPerPixel, 24);
    // A row is 640 * 3 = 1920 bytes, already a multiple of four, so the file needs no row padding
    // and both buffers have the same size.
    ASSERT_EQ(clip.bits.size(), 640u * 480u * 3u);

    const imagefiles::DibReadResult file = imagefiles::readDibFile(path);
    ASSERT_EQ(file.status, imagefiles::DibReadStatus::ok);
    ASSERT_EQ(file.frame.width, 640);
    ASSERT_EQ(file.frame.height, 480);
    ASSERT_EQ(file.frame.bitsPerPixel, 24);
    ASSERT_EQ(file.frame.pixels.size(), clip.bits.size());
    // The file stores the bottom row first, the clipboard the top row first.
    const std::size_t row = 640 * 3;
    for (int r = 0; r < 480; ++r) {
        ASSERT_TRUE(std::equal(file.frame.pixels.begin() + r * row,
                               file.frame.pixels.begin() + (r + 1) * row,
                               clip.bits.begin() + (479 - r) * row))
            << "file row " << r;
    }

    // A reddish star is brighter in byte 2 (red) than in byte 0 (blue) at its
    // place counted from the top, and a bluish one the other way round.
    const SkySimulator& sky = source.simulator();
    int checked = 0;
    for (const SkyStar& star : sky.stars()) {
        const SkyOffset at = sky.starPosition(star, 1.0);
        // Positive for a reddish star, negative for a bluish one.
        const float tilt = star.tint[2] - star.tint[0];
        // The star's expected peak in grey levels: rate times exposure times the gain of 0.5 set
        // above, which must change together with it. At 4 seconds a rate of 50 gives 100, and
        // rates from 30 to 90 stay within the limits tested next.
        const double peak = star.peakRate * sky.exposureSeconds() * 0.5;
        // Saturated cores are white whatever the tint.
        if (peak < 60.0 || peak > 180.0 || std::abs(tilt) < 0.15f) continue;
        const int x = static_cast<int>(std::lround(at.x));
        const int y = static_cast<int>(std::lround(at.y));
        // Keeps the 5 x 5 window read below inside the picture: x runs from 3 to 636, so the
        // window reaches columns 1 to 638 at most.
        if (x < 3 || y < 3 || x >= 637 || y >= 477) continue;
        // The brightest value of each channel is taken over the window, since the rounded centre
        // need not be the brightest pixel.
        int blue = 0, red = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                // Rows count from the top, as on the clipboard: pixel (10, 2) starts at byte (2 *
                // 640 + 10) * 3 = 3870.
                const std::size_t i = (static_cast<std::size_t>(y + dy) * 640 + x + dx) * 3;
                blue = std::max<int>(blue, clip.bits[i]);
                red = std::max<int>(red, clip.bits[i + 2]);
            }
        }
        ++checked;
        if (tilt > 0)
            EXPECT_GT(red, blue) << "star at " << x << ", " << y;
        else
            EXPECT_GT(blue, red) << "star at " << x << ", " << y;
    }
    // Without this the test would pass even if every star had been skipped.
    EXPECT_GE(checked, 2);
}

TEST_F(SimulatorSourceTest, NewFrameSizeAppliesToTheNextGrab) {
    ASSERT_TRUE(source.connect(0));
    ASSERT_TRUE(source.grab());
    ASSERT_TRUE(source.setFrameSize(320, 240));
    EXPECT_EQ(source.frameSize().width, 320);
    EXPECT_EQ(source.frameSize().height, 240);
    // The old frame has the old size and is not handed out any more.
    EXPECT_FALSE(source.copyFrameToClipboard());

    ASSERT_TRUE(source.grab());
    ASSERT_TRUE(source.copyFrameToClipboard());
    EXPECT_EQ(host.clipboardBitmapValue->width, 320);
    EXPECT_EQ(host.clipboardBitmapValue->height, 240);
    EXPECT_EQ(host.clipboardBitmapValue->bits.size(), 320u * 240u * 3u);

    // Zero and negative sizes are refused and leave the earlier size in place.
    EXPECT_FALSE(source.setFrameSize(0, 240));
    EXPECT_FALSE(source.setFrameSize(320, -5));
    EXPECT_EQ(source.frameSize().width, 320);
    // Larger than a VfW frame may be: the engine, not the driver, refuses it.
    EXPECT_TRUE(source.setFrameSize(1393, 1040));
    EXPECT_EQ(source.frameSize().width, 1393);
}

TEST_F(SimulatorSourceTest, PreviewShowsALivePictureWithoutAGrab) {
    ASSERT_TRUE(source.connect(0));
    EXPECT_EQ(source.latestFrame(), nullptr) << "live video off";
    EXPECT_EQ(source.liveFrameIntervalMs(), 0);
    source.setPreviewInterval(250);
    source.setLiveVideo(LiveVideoMode::preview);
    EXPECT_EQ(source.liveFrameIntervalMs(), 250);
    // The first live frame is due at once, without waiting for the interval.
    const SkyFrame* first = source.latestFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, source.frameSize().width);
    EXPECT_EQ(first->topDownBgr.size(), static_cast<std::size_t>(first->width) * first->height * 3);
    // A copy, because the pointer may lead to a buffer that the next live frame fills again.
    const std::vector<std::uint8_t> firstPixels = first->topDownBgr;
    EXPECT_EQ(source.latestFrame(), nullptr) << "not due yet";
    // Exactly one interval is enough for the next frame to be due.
    host.runFor(250);
    const SkyFrame* next = source.latestFrame();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->topDownBgr, firstPixels) << "a new picture of the sky";
    source.disconnect();
    EXPECT_EQ(source.latestFrame(), nullptr);
}

// What the shell paints: the sky as it is now while live video runs, the
// last frame grabbed otherwise, nothing before the first frame.
TEST_F(SimulatorSourceTest, LivePictureIsTheSkyNowWhileLiveAndTheLastGrabOtherwise) {
    // Used through the base class, so the picture is reached as code that knows just the interface
    // would reach it.
    FrameSource& asSource = source;
    LiveFrames* frames = asSource.liveFrames();
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(asSource.exposureCamera(), &source.camera());
    EXPECT_NE(asSource.simulatedSky(), nullptr);
    EXPECT_EQ(asSource.connectFormat(), nullptr);

    ASSERT_TRUE(source.connect(0));
    // Being connected is not enough: without a frame the picture has a null pointer, which a
    // caller must check before painting.
    EXPECT_EQ(frames->livePicture().pixels, nullptr) << "nothing grabbed yet";
    ASSERT_TRUE(source.grab());
    const LivePicture grabbed = frames->livePicture();
    // The same address, not just equal bytes: the picture borrows the source's buffer, so it must
    // not be used after that buffer changes or goes away.
    EXPECT_EQ(grabbed.pixels, source.lastFrame().topDownBgr.data());
    EXPECT_EQ(grabbed.width, source.lastFrame().width);
    EXPECT_EQ(grabbed.height, source.lastFrame().height);
    EXPECT_EQ(grabbed.bytesPerPixel, 3);

    source.setPreviewInterval(250);
    source.setLiveVideo(LiveVideoMode::preview);
    EXPECT_EQ(frames->liveVideo(), LiveVideoMode::preview);
    EXPECT_EQ(frames->previewIntervalMs(), 250);
    EXPECT_EQ(frames->liveFrameIntervalMs(), 250);
    host.runFor(1000);
    const LivePicture live = frames->livePicture();
    ASSERT_NE(live.pixels, nullptr);
    // Live frames have a buffer of their own, so the last grab stays intact beside them and the
    // two can be compared below.
    EXPECT_EQ(live.pixels, source.liveFrame().topDownBgr.data());
    EXPECT_NE(source.liveFrame().topDownBgr, source.lastFrame().topDownBgr)
        << "the sky has moved on since the grab";
}

}  // namespace
}  // namespace nj::sources
