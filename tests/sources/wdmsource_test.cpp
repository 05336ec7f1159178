// The WDM-kind source over real GStreamer pipelines (videotestsrc).
#include "sources/wdmsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <thread>

#include "common/textformat.h"
#include "imagefiles/dibframe.h"
#include "sources/avifilereader.h"
#include "sources/v4l2dialogs.h"
#include "tests/support/controlsdialogtests.h"
#include "tests/support/devicetests.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

namespace fs = std::filesystem;

// The test's own measure of brightness, checked against the source's choice. The 64-bit start
// value decides the type of the running sum; a plain 0 would add up in an int.
std::uint64_t sumOf(const VideoFrame& frame) {
    return std::accumulate(frame.pixels.begin(), frame.pixels.end(), std::uint64_t{0});
}

// Frames already on their way when a property changes still show the old
// setting; the device's next few frames must show the new one.
bool soonBlack(WdmSource& source) {
    for (int i = 0; i < 5; ++i) {
        // A failed grab ends the search at once, so the burst is read only after a grab that
        // succeeded.
        if (!source.grab()) return false;
        const VideoFrame& frame = source.burst().at(0);
        // Values up to 7 still pass as black, which leaves room for small offsets from conversion.
        if (std::all_of(frame.pixels.begin(), frame.pixels.end(),
                        [](std::uint8_t v) { return v < 8; }))
            return true;
    }
    return false;
}

class WdmSourceTest : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the first test of the suite, so the registry is arranged
    // before any pipeline here is built.
    static void SetUpTestSuite() { test::useSharedGstreamerRegistry(); }

    // The host fills both of the roles the constructor asks for. A source made here is a local of
    // the test body and is gone before the fixture's host and directory are destroyed.
    WdmSource make(const std::string& pipeline) {
        return WdmSource(host, host, WdmDevice{"Test pattern", pipeline, nullptr});
    }

    test::TempDir dir;
    test::TestHost host;
};

TEST_F(WdmSourceTest, TheDeviceListHoldsTheGivenPipelinesInEightSlotsAtMost) {
    std::vector<std::string> pipelines;
    // Ten pipelines for eight slots: patterns 0 to 6 keep slots of their own, while 7, 8 and 9 are
    // put one after another into the last slot, where 9 remains.
    for (int i = 0; i < 10; ++i) pipelines.push_back("videotestsrc pattern=" + std::to_string(i));
    const std::vector<WdmDevice> devices = listWdmDevices(pipelines);
    ASSERT_EQ(devices.size(), 8u);
    // After the eighth slot the rest overwrite the last one.
    EXPECT_EQ(devices.back().description, "videotestsrc pattern=9");
}

TEST_F(WdmSourceTest, ScratchFileKeepsWholeGroupsOfFourColumnsOfAFreshFrame) {
    // 162 is chosen because it is not a multiple of four: the saved file must drop the last two
    // columns and come out 160 wide.
    WdmSource source = make(test::testPatternPipeline(162, 120));
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    EXPECT_EQ(source.frameSize().width, 162);
    EXPECT_EQ(source.frameSize().height, 120);

    ASSERT_TRUE(source.grab());
    // A copy, not a reference, because the next grab replaces the burst.
    const VideoFrame first = source.burst().at(0);
    ASSERT_TRUE(source.grab());
    // Snow differs from frame to frame: the second grab did not hand on the first frame.
    EXPECT_NE(source.burst().at(0).pixels, first.pixels);

    const std::string path = dir.file("tempgrab.bmp");
    ASSERT_TRUE(source.saveFrameToFile(path));
    const imagefiles::DibReadResult read = imagefiles::readDibFile(path);
    ASSERT_EQ(read.status, imagefiles::DibReadStatus::ok);
    EXPECT_EQ(read.frame.width, 160);
    EXPECT_EQ(read.frame.height, 120);
    EXPECT_EQ(read.frame.bitsPerPixel, 24);
    // Bottom file row = top frame row, first 160 pixels of it.
    const VideoFrame& grabbed = source.burst().at(0);
    // The last of the 120 rows read back. A row is 160 * 3 = 480 bytes, already a multiple of
    // four, so there is no padding to skip. The grabbed row is 486 bytes long, and only its first
    // 480 are compared.
    const auto bottomRow = read.frame.pixels.begin() + 119 * 160 * 3;
    EXPECT_TRUE(std::equal(bottomRow, bottomRow + 160 * 3, grabbed.pixels.begin()));
    // 14 bytes of file header, 40 of bitmap header and 57,600 of pixels make 57,654.
    EXPECT_EQ(fs::file_size(path), 54u + 160u * 120u * 3u);

    source.disconnect();
    EXPECT_FALSE(source.isConnected());
    EXPECT_FALSE(source.grab());
    // The file from before still exists, so the refusal has to show in the return value: after
    // disconnecting, the last frame is no longer there to be saved.
    EXPECT_FALSE(source.saveFrameToFile(path));
}

TEST_F(WdmSourceTest, BurstSavesItsBrightestFrameAndWithDebugEveryFrame) {
    WdmSource source = make(test::testPatternPipeline(64, 48));
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    // The source asks this function whether debugging is on. When it answers true, saving also
    // writes each frame of the burst to a numbered file beside the chosen one.
    source.setDebugFrames([] { return true; });
    ASSERT_TRUE(source.grabBrightest(30));
    ASSERT_EQ(source.burst().size(), 30u);
    const int best = source.brightestIndex();
    for (int i = 0; i < 30; ++i) {
        const std::uint64_t sum = sumOf(source.burst()[i]);
        // Frames before the chosen one must be strictly darker, later ones may be equal: on a tie
        // the earliest wins. Sums of 5, 9 and 9 give index 1.
        if (i < best) {
            EXPECT_LT(sum, sumOf(source.burst()[best])) << i;
        } else if (i > best) {
            EXPECT_LE(sum, sumOf(source.burst()[best])) << i;
        }
    }
    const std::string path = dir.file("tempgrab.bmp");
    ASSERT_TRUE(source.saveFrameToFile(path));
    // The main file and the numbered file of the brightest frame must hold the same pixels, which
    // ties the index to what was really saved.
    EXPECT_EQ(
        imagefiles::readDibFile(path).frame.pixels,
        imagefiles::readDibFile(dir.file(common::format("tempgrab%02d.bmp", best))).frame.pixels);
    EXPECT_TRUE(fs::exists(dir.file("tempgrab00.bmp")));
    EXPECT_TRUE(fs::exists(dir.file("tempgrab29.bmp")));
    // Numbers count from 00, so a burst of 30 ends at 29.
    EXPECT_FALSE(fs::exists(dir.file("tempgrab30.bmp")));
}

TEST_F(WdmSourceTest, BurstFileNamesNumberBeforeTheExtension) {
    // The number has at least two digits and goes before the extension. A dot in a directory name
    // does not start an extension, so the second path gets its number at the very end.
    EXPECT_EQ(burstFileName("/a.b/tempgrab.bmp", 7), "/a.b/tempgrab07.bmp");
    EXPECT_EQ(burstFileName("/a.b/scratch", 12), "/a.b/scratch12");
}

TEST_F(WdmSourceTest, ADeviceThatCannotStartSaysWhy) {
    // No element of this name exists, so the pipeline cannot be built; connect() returns false and
    // leaves the reason in lastError().
    WdmSource source = make("nosuchelementanywhere");
    EXPECT_FALSE(source.connect(1));
    EXPECT_FALSE(source.isConnected());
    EXPECT_FALSE(source.lastError().empty());
}

TEST_F(WdmSourceTest, AStreamThatEndsIsADeviceGoneAndGivesNoFrame) {
    WdmSource source = make(test::testPatternPipeline(32, 24, "num-buffers=5"));
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    // Its five frames are soon used up; then the stream posts its end.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!source.deviceLost() && std::chrono::steady_clock::now() < limit) source.grab();
    // The loop above ignores what grab() returns and watches deviceLost() alone; its five-second
    // bound keeps a stream that does not report its end from hanging the test.
    EXPECT_TRUE(source.deviceLost());
    EXPECT_FALSE(source.grab());
    // Frames were delivered earlier, but once the device is gone none of them may be saved as if
    // it were fresh, and no file is created.
    EXPECT_FALSE(source.saveFrameToFile(dir.file("tempgrab.bmp")));
    EXPECT_FALSE(fs::exists(dir.file("tempgrab.bmp")));
}

TEST_F(WdmSourceTest, RecordingTakesFramesAtTheRateAskedForUntilTheTimeIsUp) {
    WdmSource source = make(test::testPatternPipeline(80, 60));
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    const std::string path = dir.file("movie.avi");
    // One second at 10 frames a second, so ten frames at most.
    ASSERT_TRUE(source.startRecording({path, 1, 10.0}));
    EXPECT_TRUE(source.recording());
    EXPECT_FALSE(source.grab());  // the recording keeps every frame to itself
    // The recording advances only while continueRecording() is called, and it returns false when
    // the time is up. The limit ends the loop if that does not happen.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (source.continueRecording() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The file has to be finished before it can be opened for reading below.
    ASSERT_TRUE(source.finishRecording());
    EXPECT_FALSE(source.recording());

    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    const std::int64_t frames = StreamLength(*stream);
    // Up to two frames may be missing on a loaded machine, but there may not be more than the ten
    // asked for.
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 10);
    const AviStreamHeader header = StreamInfo(*stream);
    EXPECT_EQ(header.frame.right - header.frame.left, 80);
    // The header keeps the rate as a fraction, rate over scale, so the division has to be done in
    // floating point.
    EXPECT_DOUBLE_EQ(static_cast<double>(header.rate) / header.scale, 10.0);
}

TEST_F(WdmSourceTest, ARecordingOfASlowDeviceCarriesTheRateItReallyHad) {
    // A 10 fps device, and the dialog's 14.99 fps asked for.
    WdmSource source = make(
        "videotestsrc is-live=true pattern=snow ! capsfilter "
        "caps=video/x-raw,width=80,height=60,framerate=10/1");
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    const std::string path = dir.file("slow.avi");
    // Two seconds are asked for at a rate the device cannot reach, so about 20 frames arrive
    // instead of 30.
    ASSERT_TRUE(source.startRecording({path, 2, 14.99}));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (source.continueRecording() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(source.finishRecording());

    VideoStreamPtr stream = OpenVideoStream(path);
    ASSERT_TRUE(stream);
    const AviStreamHeader header = StreamInfo(*stream);
    // With the requested 14.99 in the header, those 20 frames would play in about 1.3 s instead of
    // 2. The rate therefore has to come from the frames that really arrived.
    const double rate = static_cast<double>(header.rate) / header.scale;
    EXPECT_NEAR(rate, 10.0, 0.5);
    // Played back, it lasts as long as it was recorded.
    EXPECT_NEAR(static_cast<double>(StreamLength(*stream)) / rate, 2.0, 0.3);
}

TEST_F(WdmSourceTest, SourceDialogSetsTheDevicePropertiesAndCancelTakesThemBack) {
    WdmSource source = make(test::testPatternPipeline(32, 24));
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    ASSERT_TRUE(source.capabilities().hasSourceDialog);
    // Plays a user who picks black by its label and presses OK. The device's menu supplies the
    // number, so the test does not depend on it.
    auto chooseBlack = [](V4l2SourceDialog& dialog) {
        auto pattern = std::find_if(dialog.controls.begin(), dialog.controls.end(),
                                    [](const DeviceControl& c) { return c.name == "Pattern"; });
        EXPECT_NE(pattern, dialog.controls.end());
        // EXPECT_NE records a failure but carries on, so this return is what keeps the missing
        // entry from being dereferenced.
        if (pattern == dialog.controls.end()) return false;
        EXPECT_EQ(pattern->type, ControlType::menu);
        const auto black =
            std::find_if(pattern->menuItems.begin(), pattern->menuItems.end(),
                         [](const ControlMenuItem& m) { return m.label == "black"; });
        EXPECT_NE(black, pattern->menuItems.end());
        pattern->value = black->value;
        return true;
    };
    host.answerDialog<V4l2SourceDialog>(chooseBlack);
    ASSERT_TRUE(source.showSourceDialog());
    EXPECT_TRUE(soonBlack(source));

    // Cancel takes back the white chosen while the dialog was open: black again.
    host.answerDialog<V4l2SourceDialog>([](V4l2SourceDialog& dialog) {
        const auto pattern =
            std::find_if(dialog.controls.begin(), dialog.controls.end(),
                         [](const DeviceControl& c) { return c.name == "Pattern"; });
        // Applied to the device at once, while the dialog is still open. That is why Cancel has
        // something to undo.
        dialog.applyControl(pattern->id, 2);  // white
        return false;
    });
    // True here as well: the result says that the dialog was shown, not that it was accepted.
    ASSERT_TRUE(source.showSourceDialog());
    EXPECT_TRUE(soonBlack(source));
    // Still black a few frames on, when the white would have come through.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(source.grab());
    // The first check could be met by black frames made before the white took effect; five more
    // grabs get past those.
    EXPECT_TRUE(soonBlack(source));
}

TEST_F(WdmSourceTest, TheStreamFormatPageAtConnectSetsTheFormatTheDeviceGives) {
    // No caps in this pipeline, so the size, pixel format and rate are all left for the page to
    // choose.
    WdmSource source = make("videotestsrc is-live=true pattern=snow");
    // The request has to come before connect(), which is the call that shows the page.
    source.askStreamFormatAtConnect();
    host.answerDialog<V4l2SourceDialog>([](V4l2SourceDialog& dialog) {
        EXPECT_EQ(dialog.caption(), "Video Format");
        // The && stops at the first entry that is not found and returns false, which counts as
        // Cancel; the format checks below would then fail.
        return test::pickMenuEntry(dialog, "Frame size", "160 x 120") &&
               test::pickMenuEntry(dialog, "Pixel format", "GRAY8") &&
               test::pickMenuEntry(dialog, "Frame rate", "15 fps");
    });
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    EXPECT_EQ(source.frameSize().width, 160);
    EXPECT_EQ(source.frameSize().height, 120);
    EXPECT_EQ(source.streamFormat(), (StreamFormat{"GRAY8", 160, 120, 15, 1}));
    ASSERT_TRUE(source.grab());
    EXPECT_EQ(source.burst().at(0).width, 160);

    // The page is shown once; Cancel keeps the format asked for before.
    source.askStreamFormatAtConnect();
    host.answerDialog<V4l2SourceDialog>([](V4l2SourceDialog& dialog) {
        test::pickMenuEntry(dialog, "Frame size", "640 x 480");
        return false;
    });
    // Connecting again works without disconnecting first. The 640 x 480 picked before Cancel is
    // dropped and the earlier format is used again.
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    EXPECT_EQ(source.streamFormat(), (StreamFormat{"GRAY8", 160, 120, 15, 1}));
    ASSERT_TRUE(source.connect(1)) << source.lastError();
    // Three connects but only two captions: each request to ask holds for one connect, and the
    // format chosen stays in use without it.
    EXPECT_EQ(host.dialogCaptions.size(), 2u);
    EXPECT_EQ(source.frameSize().width, 160);
}

TEST_F(WdmSourceTest, AFormatTheDeviceCannotGiveIsAFailedConnectThatSaysWhy) {
    WdmSource source = make(test::testPatternPipeline(162, 120));
    // The pipeline gives 162 x 120, so this request cannot be met. The connect must fail rather
    // than settle for another size, and the error has to name the size that was asked for.
    source.setStreamFormat({"BGR", 320, 240, 30, 1});
    EXPECT_FALSE(source.connect(1));
    EXPECT_FALSE(source.isConnected());
    EXPECT_NE(source.lastError().find("320 x 240"), std::string::npos) << source.lastError();
}

}  // namespace
}  // namespace nj::sources
