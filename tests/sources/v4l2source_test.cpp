#include "sources/v4l2source.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "imagefiles/dibframe.h"
#include "sources/avifilereader.h"
#include "sources/driverlist.h"
#include "sources/simulatorsource.h"
#include "sources/v4l2fakeio.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

constexpr const char* camPath = "/dev/video0";

FakeV4l2Format yuyv(std::vector<std::pair<int, int>> sizes) {
    return {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", std::move(sizes), {{1, 30}, {1, 15}}};
}

// A YUYV frame whose every pixel has luma y and no colour.
std::vector<std::uint8_t> yuyvFrame(int w, int h, std::uint8_t y) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < f.size(); i += 2) {
        f[i] = y;
        f[i + 1] = 128;
    }
    return f;
}

class V4l2SourceTest : public testing::Test {
  protected:
    FakeV4l2Device& camera(std::vector<FakeV4l2Format> formats) {
        return io.addDevice(camPath, std::move(formats));
    }
    V4l2Source makeSource() { return V4l2Source(io, host, host, host, camPath, "Test cam"); }

    FakeV4l2Io io;
    test::TestHost host;
};

// ------------------------------------------------------------ driver list

TEST_F(V4l2SourceTest, DriverListHasCaptureNodesThenTheSimulator) {
    io.addDevice("/dev/video0").card = "USB2.0 HD UVC WebCam: Integrated";
    io.addDevice("/dev/video1").deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    io.addDevice("/dev/video2").deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    io.addDevice("/dev/video3").failOpen = true;
    io.addDevice("/dev/video4").card = "Second cam";

    const std::vector<DriverEntry> drivers = listCaptureDrivers(io);
    ASSERT_EQ(drivers.size(), 4u);
    EXPECT_EQ(drivers[0].name, "USB2.0 HD UVC WebCam");
    EXPECT_EQ(drivers[0].name.size(), 20u);
    EXPECT_EQ(drivers[0].devicePath, "/dev/video0");
    EXPECT_EQ(drivers[1].name, "video3 (in use)");  // held by another program
    EXPECT_EQ(drivers[2].name, "Second cam");
    EXPECT_EQ(drivers[2].devicePath, "/dev/video4");
    EXPECT_EQ(drivers[3].name, "Sky simulator");
    EXPECT_TRUE(drivers[3].simulator);
    EXPECT_EQ(io.openDescriptors(), 0);
}

TEST_F(V4l2SourceTest, DriverListKeepsFiveSlotsWithTheSimulatorLast) {
    for (int i = 0; i < 7; ++i)
        io.addDevice("/dev/video" + std::to_string(i)).card = "cam" + std::to_string(i);
    const std::vector<DriverEntry> drivers = listCaptureDrivers(io);
    ASSERT_EQ(drivers.size(), 5u);
    EXPECT_EQ(drivers[3].name, "cam3");
    EXPECT_EQ(drivers[4].name, "Sky simulator");

    io.addDevice("/dev/video0").card = "";  // no card name: the node stands in
    EXPECT_EQ(listCaptureDrivers(io)[0].name, "video0");
}

TEST_F(V4l2SourceTest, DriverNamesAreCutBetweenCharacters) {
    EXPECT_EQ(cutDriverName("exactly twenty chars"), "exactly twenty chars");
    // "é" takes bytes 20 and 21: it does not fit whole and goes.
    EXPECT_EQ(cutDriverName("Webcam Logitech 123\xC3\xA9xyz"), "Webcam Logitech 123");
    EXPECT_EQ(cutDriverName("Webcam Logitech 12\xC3\xA9xyz"), "Webcam Logitech 12\xC3\xA9");
}

TEST_F(V4l2SourceTest, FactoryMakesTheSourceOfEachSlot) {
    io.addDevice(camPath, {yuyv({{640, 480}})});
    DriverFactory factory(listCaptureDrivers(io), io, host, host, host);
    ASSERT_EQ(factory.count(), 2);
    auto cam = factory.create(0);
    ASSERT_TRUE(dynamic_cast<V4l2Source*>(cam.get()));
    EXPECT_EQ(static_cast<V4l2Source&>(*cam).devicePath(), camPath);
    auto sim = factory.create(1);
    ASSERT_TRUE(dynamic_cast<SimulatorSource*>(sim.get()));
    EXPECT_EQ(sim->name(), "Sky simulator");
    EXPECT_EQ(factory.create(2), nullptr);
    EXPECT_EQ(factory.create(-1), nullptr);
}

// ------------------------------------------------------ format negotiation

struct FormatCase {
    const char* name;
    std::vector<FakeV4l2Format> formats;
    std::pair<int, int> current;  // {0,0}: the first offered size
    bool connects;
    std::uint32_t fourcc;
    int width, height;
};

TEST_F(V4l2SourceTest, FormatNegotiationKeepsWithinTheFrameLimit) {
    const FakeV4l2Format mjpeg{
        V4L2_PIX_FMT_MJPEG, "Motion-JPEG", {{1280, 720}, {640, 480}}, {{1, 30}}};
    const FakeV4l2Format h264{V4L2_PIX_FMT_H264, "H.264", {{1920, 1080}}, {{1, 30}}};
    const std::vector<FormatCase> cases{
        {"limit size is taken",
         {yuyv({{1392, 1040}, {640, 480}})},
         {1392, 1040},
         true,
         V4L2_PIX_FMT_YUYV,
         1392,
         1040},
        {"current small size is kept",
         {yuyv({{1392, 1040}, {640, 480}})},
         {640, 480},
         true,
         V4L2_PIX_FMT_YUYV,
         640,
         480},
        {"too large current size gives way",
         {yuyv({{1393, 1040}, {640, 480}})},
         {1393, 1040},
         true,
         V4L2_PIX_FMT_YUYV,
         640,
         480},
        {"only too large: connects, caller refuses",
         {yuyv({{1393, 1040}})},
         {0, 0},
         true,
         V4L2_PIX_FMT_YUYV,
         1393,
         1040},
        {"unreadable current format gives way",
         {h264, mjpeg},
         {0, 0},
         true,
         V4L2_PIX_FMT_MJPEG,
         1280,
         720},
        {"largest readable size wins",
         {yuyv({{640, 480}}), mjpeg},
         {0, 0},
         true,
         V4L2_PIX_FMT_YUYV,
         640,
         480},
        {"nothing readable", {h264}, {0, 0}, false, 0, 0, 0},
    };
    for (const FormatCase& c : cases) {
        FakeV4l2Io caseIo;
        FakeV4l2Device& d = caseIo.addDevice(camPath, c.formats);
        if (c.current.first) {
            d.width = c.current.first;
            d.height = c.current.second;
        }
        V4l2Source source(caseIo, host, host, host, camPath, "cam");
        ASSERT_EQ(source.connect(0), c.connects) << c.name;
        if (!c.connects) {
            EXPECT_EQ(caseIo.openDescriptors(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(source.activeFormat().layout.pixelFormat, c.fourcc) << c.name;
        EXPECT_EQ(source.frameSize().width, c.width) << c.name;
        EXPECT_EQ(source.frameSize().height, c.height) << c.name;
        EXPECT_TRUE(d.streaming) << c.name;
    }
}

TEST_F(V4l2SourceTest, OnlyStreamingCaptureDevicesConnect) {
    const std::vector<std::pair<std::uint32_t, bool>> cases{
        {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, true},
        {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, false},
        {V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, false},
        {V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, false},
    };
    for (auto [caps, connects] : cases) {
        FakeV4l2Io caseIo;
        caseIo.addDevice(camPath, {yuyv({{640, 480}})}).deviceCaps = caps;
        V4l2Source source(caseIo, host, host, host, camPath, "cam");
        EXPECT_EQ(source.connect(0), connects) << std::hex << caps;
        EXPECT_EQ(source.isConnected(), connects);
    }
    V4l2Source missing(io, host, host, host, "/dev/video9", "gone");
    EXPECT_FALSE(missing.connect(0));
}

// -------------------------------------------------------------- streaming

TEST_F(V4l2SourceTest, GrabTakesTheNewestFrameAndRequeuesEveryBuffer) {
    FakeV4l2Device& d = camera({yuyv({{4, 2}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(1));
    EXPECT_EQ(source.capabilities().deviceIndex, 1);
    EXPECT_EQ(d.buffers.size(), static_cast<std::size_t>(V4l2Source::streamBuffers));
    EXPECT_EQ(d.mappedBuffers, V4l2Source::streamBuffers);

    d.supplyFrame(yuyvFrame(4, 2, 16));
    d.supplyFrame(yuyvFrame(4, 2, 126));
    d.supplyFrame(yuyvFrame(4, 2, 235));
    ASSERT_TRUE(source.grab());
    const VideoFrame& f = source.lastGrab();
    EXPECT_EQ(f.width, 4);
    EXPECT_EQ(f.bitsPerPixel, 24);
    EXPECT_EQ(f.pixels.front(), 255);
    EXPECT_EQ(f.sequence, 2u);
    EXPECT_EQ(d.queued.size(), d.buffers.size());
    EXPECT_TRUE(d.waitTimeouts.empty()) << "the frames were there already";
    EXPECT_FALSE(source.grab()) << "nothing new came";
    ASSERT_FALSE(d.waitTimeouts.empty());
    EXPECT_GE(d.waitTimeouts.back(), V4l2Source::minimumGrabTimeoutMs);

    source.disconnect();
    EXPECT_FALSE(d.streaming);
    EXPECT_EQ(d.mappedBuffers, 0);
    EXPECT_EQ(io.openDescriptors(), 0);
    EXPECT_FALSE(source.grab());
}

TEST_F(V4l2SourceTest, GrabSkipsBrokenFramesAndFailsWithoutOne) {
    FakeV4l2Device& d = camera({yuyv({{4, 2}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    EXPECT_FALSE(source.grab()) << "time-out without frames";

    d.supplyFrame(yuyvFrame(4, 2, 235));
    d.supplyFrame(yuyvFrame(4, 2, 16), /*error=*/true);
    ASSERT_TRUE(source.grab());
    EXPECT_EQ(source.lastGrab().pixels.front(), 255);

    d.supplyFrame(std::vector<std::uint8_t>(5, 200));  // short
    EXPECT_FALSE(source.grab());
    EXPECT_TRUE(source.lastGrab().empty()) << "no frame, not the one before";
    EXPECT_FALSE(source.copyFrameToClipboard());
    EXPECT_EQ(d.queued.size(), d.buffers.size());
}

TEST_F(V4l2SourceTest, GrabbedFramesGoToClipboardAndScratchFile) {
    FakeV4l2Device& d = camera({{V4L2_PIX_FMT_GREY, "Grey", {{3, 2}}, {{1, 10}}}});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    EXPECT_FALSE(source.copyFrameToClipboard()) << "nothing grabbed yet";
    d.supplyFrame({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(source.grab());

    ASSERT_TRUE(source.copyFrameToClipboard());
    ASSERT_TRUE(host.clipboardBitmapValue);
    EXPECT_EQ(host.clipboardBitmapValue->bitsPerPixel, 24);
    EXPECT_EQ(host.clipboardBitmapValue->bits,
              (std::vector<std::uint8_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}));

    test::TempDir dir;
    ASSERT_TRUE(source.saveFrameToFile(dir.file("tempgrab.bmp")));
    const imagefiles::DibReadResult read = imagefiles::readDibFile(dir.file("tempgrab.bmp"));
    ASSERT_EQ(read.status, imagefiles::DibReadStatus::ok);
    EXPECT_EQ(read.frame.bitsPerPixel, 8);
    EXPECT_EQ(read.frame.pixels, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));  // bottom-up
    ASSERT_EQ(read.frame.colourTable.size(), 256u);
    EXPECT_EQ(read.frame.colourTable[200], (std::array<std::uint8_t, 4>{200, 200, 200, 0}));
}

TEST_F(V4l2SourceTest, ColourFramesAreSavedBottomUpAt24Bits) {
    FakeV4l2Device& d = camera({{V4L2_PIX_FMT_BGR24, "BGR", {{1, 2}}, {{1, 10}}}});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    d.supplyFrame({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(source.grab());
    test::TempDir dir;
    ASSERT_TRUE(source.saveFrameToFile(dir.file("tempgrab.bmp")));
    const imagefiles::DibReadResult read = imagefiles::readDibFile(dir.file("tempgrab.bmp"));
    ASSERT_EQ(read.status, imagefiles::DibReadStatus::ok);
    EXPECT_EQ(read.frame.bitsPerPixel, 24);
    EXPECT_EQ(read.frame.pixels, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST_F(V4l2SourceTest, PreviewHandsOutFramesAtTheIntervalAndOverlayEveryFrame) {
    FakeV4l2Device& d = camera({yuyv({{2, 1}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    d.supplyFrame(yuyvFrame(2, 1, 235));
    EXPECT_EQ(source.latestFrame(), nullptr) << "live video off";
    EXPECT_EQ(source.liveFrameIntervalMs(), 0);

    source.setPreviewInterval(250);
    source.setLiveVideo(LiveVideoMode::preview);
    EXPECT_EQ(source.liveFrameIntervalMs(), 250);
    ASSERT_NE(source.latestFrame(), nullptr);
    d.supplyFrame(yuyvFrame(2, 1, 16));
    host.runFor(100);
    EXPECT_EQ(source.latestFrame(), nullptr) << "not due yet";
    host.runFor(150);
    const VideoFrame* due = source.latestFrame();
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->pixels.front(), 0);

    source.setLiveVideo(LiveVideoMode::overlay);
    EXPECT_EQ(source.liveFrameIntervalMs(), 33);  // 1/30 s
    d.supplyFrame(yuyvFrame(2, 1, 235));
    EXPECT_NE(source.latestFrame(), nullptr);
    d.supplyFrame(yuyvFrame(2, 1, 235));
    EXPECT_NE(source.latestFrame(), nullptr) << "overlay waits for no interval";
    EXPECT_EQ(source.latestFrame(), nullptr) << "no new frame";
}

// --------------------------------------------------------------- controls

std::vector<FakeV4l2Control> webcamControls() {
    return {
        {V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0, 0, 0, {}},
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 100, 0, {}},
        {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 100, 10, 0, 20, 0, {}},
        {V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0, 1, 1, 1, 1, 0, {}},
        {V4L2_CID_POWER_LINE_FREQUENCY,
         V4L2_CTRL_TYPE_MENU,
         "Power Line Frequency",
         0,
         2,
         1,
         1,
         1,
         0,
         {"Disabled", "", "60 Hz"}},
        {V4L2_CID_HUE,
         V4L2_CTRL_TYPE_INTEGER,
         "Hue",
         -180,
         180,
         1,
         0,
         0,
         V4L2_CTRL_FLAG_DISABLED,
         {}},
        {V4L2_CID_EXPOSURE,
         V4L2_CTRL_TYPE_INTEGER,
         "Exposure",
         1,
         5000,
         1,
         100,
         300,
         V4L2_CTRL_FLAG_READ_ONLY,
         {}},
    };
}

TEST_F(V4l2SourceTest, SourceDialogShowsTheControlsAsData) {
    for (bool extended : {true, false}) {
        FakeV4l2Io caseIo;
        FakeV4l2Device& d = caseIo.addDevice(camPath, {yuyv({{2, 1}})});
        d.controls = webcamControls();
        d.answersExtendedQuery = extended;
        V4l2Source source(caseIo, host, host, host, camPath, "cam");
        ASSERT_TRUE(source.connect(0));
        EXPECT_TRUE(source.capabilities().hasSourceDialog);

        std::vector<DeviceControl> shown;
        host.answerDialog<V4l2SourceDialog>([&](V4l2SourceDialog& dialog) {
            shown = dialog.controls;
            return false;
        });
        EXPECT_TRUE(source.showSourceDialog());
        ASSERT_EQ(shown.size(), 5u) << "class and disabled controls are left out";
        const auto named = [&](const std::string& name) {
            const auto it = std::find_if(shown.begin(), shown.end(),
                                         [&](const DeviceControl& c) { return c.name == name; });
            return it == shown.end() ? DeviceControl{} : *it;
        };
        const DeviceControl brightness = named("Brightness");
        EXPECT_EQ(brightness.type, ControlType::integer);
        EXPECT_EQ(brightness.maximum, 255);
        EXPECT_EQ(brightness.defaultValue, 128);
        EXPECT_EQ(brightness.value, 100);
        EXPECT_EQ(named("Gain").step, 10);
        EXPECT_EQ(named("Gain, Automatic").type, ControlType::boolean);
        const DeviceControl power = named("Power Line Frequency");
        EXPECT_EQ(power.type, ControlType::menu);
        ASSERT_EQ(power.menuItems.size(), 2u) << "gaps in a menu are skipped";
        EXPECT_EQ(power.menuItems[1].value, 2);
        EXPECT_EQ(power.menuItems[1].label, "60 Hz");
        EXPECT_TRUE(named("Exposure").readOnly);
        EXPECT_TRUE(d.controlWrites.empty()) << "cancel applies nothing";
    }
}

TEST_F(V4l2SourceTest, SourceDialogAppliesChangedValuesWithinRange) {
    FakeV4l2Device& d = camera({yuyv({{2, 1}})});
    d.controls = webcamControls();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    host.answerDialog<V4l2SourceDialog>([](V4l2SourceDialog& dialog) {
        for (DeviceControl& c : dialog.controls) {
            if (c.name == "Brightness") c.value = 300;  // above the range
            if (c.name == "Gain") c.value = 47;         // off the step of 10
            if (c.name == "Power Line Frequency") c.value = 2;
            if (c.name == "Exposure") c.value = 10;  // read-only
        }
        return true;
    });
    EXPECT_TRUE(source.showSourceDialog());
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected{
        {V4L2_CID_BRIGHTNESS, 255}, {V4L2_CID_GAIN, 40}, {V4L2_CID_POWER_LINE_FREQUENCY, 2}};
    EXPECT_EQ(d.controlWrites, expected);
}

TEST_F(V4l2SourceTest, WithoutControlsThereIsNoSourceDialog) {
    camera({yuyv({{2, 1}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    EXPECT_FALSE(source.capabilities().hasSourceDialog);
    EXPECT_FALSE(source.showSourceDialog());
    EXPECT_TRUE(host.dialogCaptions.empty());
}

// ---------------------------------------------------------- other dialogs

TEST_F(V4l2SourceTest, FormatDialogRestartsTheStreamInTheNewFormat) {
    FakeV4l2Device& d =
        camera({yuyv({{1280, 960}, {640, 480}}), {V4L2_PIX_FMT_H264, "H.264", {{1920, 1080}}, {}}});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    std::size_t offered = 0;
    host.answerDialog<V4l2FormatDialog>([&](V4l2FormatDialog& dialog) {
        offered = dialog.formats.size();
        EXPECT_EQ(dialog.width, 1280);
        EXPECT_EQ(dialog.formats[0].sizes[1].intervals.size(), 2u);
        dialog.width = 640;
        dialog.height = 480;
        dialog.interval = {1, 15};
        return true;
    });
    d.calls.clear();
    EXPECT_TRUE(source.showFormatDialog());
    EXPECT_EQ(offered, 1u) << "only formats we can read";
    EXPECT_EQ(source.frameSize().width, 640);
    EXPECT_EQ(source.frameSize().height, 480);
    EXPECT_EQ(source.frameInterval(), (FrameInterval{1, 15}));
    EXPECT_TRUE(d.streaming);
    const auto at = [&](const char* name) {
        return std::find(d.calls.begin(), d.calls.end(), name) - d.calls.begin();
    };
    EXPECT_LT(at("STREAMOFF"), at("S_FMT"));
    EXPECT_LT(at("S_FMT"), at("STREAMON"));
}

TEST_F(V4l2SourceTest, DisplayAndCompressionDialogsKeepTheirSettings) {
    camera({yuyv({{2, 1}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    host.answerDialog<V4l2DisplayDialog>([](V4l2DisplayDialog& dialog) {
        EXPECT_EQ(dialog.previewIntervalMs, 250);
        dialog.previewIntervalMs = 0;  // out of range
        return true;
    });
    EXPECT_TRUE(source.showDisplayDialog());
    EXPECT_EQ(source.previewIntervalMs(), 1);

    host.answerDialog<V4l2CompressionDialog>([](V4l2CompressionDialog& dialog) {
        dialog.format = RecordingFormat::grey8;
        return true;
    });
    EXPECT_TRUE(source.showCompressionDialog());
    EXPECT_EQ(source.recordingFormat(), RecordingFormat::grey8);
}

// ------------------------------------------------------------- real time

// A grey camera in real time: 30 frames a second into 4 buffers, each
// frame's pixels holding its sequence number.
class ClockedCameraTest : public V4l2SourceTest {
  protected:
    ClockedCameraTest() { io.useClock(host, host); }
    FakeV4l2Device& greyCamera() {
        FakeV4l2Device& d = camera({{V4L2_PIX_FMT_GREY, "Grey", {{4, 2}}, {{1, 30}, {1, 5}}}});
        d.interval = {1, 30};
        d.frameMaker = [](std::uint32_t sequence) {
            return std::vector<std::uint8_t>(8, static_cast<std::uint8_t>(sequence));
        };
        return d;
    }
};

TEST_F(ClockedCameraTest, AGrabAfterAWaitTakesAFrameExposedAfterIt) {
    FakeV4l2Device& d = greyCamera();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    ASSERT_TRUE(source.grab());
    EXPECT_EQ(source.lastGrab().sequence, 0u);

    // A time-lapse wait: the buffers filled long ago and the driver dropped the rest.
    host.runFor(10000);
    ASSERT_TRUE(source.grab());
    const std::uint32_t sequence = source.lastGrab().sequence;
    EXPECT_GE(d.exposureStartMs(sequence), 10000.0) << "frame " << sequence << " is old";
    EXPECT_EQ(source.lastGrab().pixels.front(), static_cast<std::uint8_t>(sequence));
    EXPECT_GT(d.droppedFrames, 0u);
    EXPECT_LE(host.now(), 10000 + 3 * 34) << "no longer than the frame under way and the next";
    EXPECT_EQ(d.queued.size() + d.done.size(), d.buffers.size());
}

TEST_F(ClockedCameraTest, AFailedGrabLeavesNoFrameAndAnUnpluggedCameraIsLost) {
    FakeV4l2Device& d = greyCamera();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    ASSERT_TRUE(source.grab());

    // Frames stop coming: the grab times out and hands nothing on.
    d.frameMaker = nullptr;
    d.interval = {3600, 1};
    host.runFor(100);
    EXPECT_FALSE(source.grab());
    EXPECT_FALSE(source.deviceLost());
    EXPECT_FALSE(source.copyFrameToClipboard()) << "the frame before is not this one";
    test::TempDir dir;
    EXPECT_FALSE(source.saveFrameToFile(dir.file("tempgrab.bmp")));

    d.unplugged = true;
    EXPECT_FALSE(source.grab());
    EXPECT_TRUE(source.deviceLost());
}

TEST_F(ClockedCameraTest, ARecordingKeepsTheRateAskedForAndNothingFromBeforeItsStart) {
    FakeV4l2Device& d = greyCamera();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    test::TempDir dir;
    struct Case {
        const char* name;
        double rateHz;
        std::int64_t frames;  // in 2 s
    };
    for (const Case& c : {Case{"own rate", 0.0, 60}, Case{"5 Hz", 5.0, 10}}) {
        host.runFor(1000);  // the buffers fill with frames from before the start
        const std::string path = dir.file(std::string(c.name) + ".avi");
        const std::int64_t startMs = host.now();
        ASSERT_TRUE(source.startRecording({path, 2, c.rateHz})) << c.name;
        int feeds = 0;
        while (source.continueRecording()) {
            host.runFor(20);  // the window goes on between feeds
            ++feeds;
        }
        EXPECT_GE(feeds, 95) << c.name;
        ASSERT_TRUE(source.finishRecording()) << c.name;
        if (c.rateHz > 0) {
            EXPECT_EQ(d.interval, (FrameInterval{1000, 5000})) << "device told";
        }

        VideoStreamPtr stream = OpenVideoStream(path);
        ASSERT_TRUE(stream) << c.name;
        EXPECT_EQ(StreamLength(*stream), c.frames) << c.name;
        const AviStreamHeader info = StreamInfo(*stream);
        const double rate = c.rateHz > 0 ? c.rateHz : 30.0;
        EXPECT_NEAR(static_cast<double>(info.rate) / info.scale, rate, 0.01) << c.name;
        FrameReaderPtr reader = OpenFrameReader(*stream);
        ASSERT_TRUE(reader);
        const PackedBitmap* first = ReadFrame(*reader, 0);
        ASSERT_TRUE(first);
        const std::uint8_t sequence = first->pixels[0];
        EXPECT_GE(d.exposureStartMs(sequence), static_cast<double>(startMs) - 1.0)
            << c.name << ": a frame from before the start";
    }
}

TEST_F(V4l2SourceTest, RecordingsInGreyAndWithoutFramesLeaveNoFile) {
    FakeV4l2Device& d = camera({{V4L2_PIX_FMT_BGR24, "BGR", {{4, 2}}, {{1, 1}}}});
    d.interval = {1, 1};
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    test::TempDir dir;
    ASSERT_TRUE(source.startRecording({dir.file("empty.avi"), 1}));
    source.continueRecording();
    EXPECT_FALSE(source.finishRecording()) << "device delivers nothing";
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.avi")));

    host.answerDialog<V4l2CompressionDialog>([](V4l2CompressionDialog& dialog) {
        dialog.format = RecordingFormat::grey8;
        return true;
    });
    source.showCompressionDialog();
    ASSERT_TRUE(source.startRecording({dir.file("grey.avi"), 1}));
    std::vector<std::uint8_t> frame(4 * 2 * 3, 0);
    for (std::size_t i = 0; i < frame.size(); i += 3) frame[i + 1] = 200;  // green
    d.supplyFrame(frame);
    source.continueRecording();
    ASSERT_TRUE(source.finishRecording());
    VideoStreamPtr stream = OpenVideoStream(dir.file("grey.avi"));
    ASSERT_TRUE(stream);
    FrameReaderPtr reader = OpenFrameReader(*stream);
    ASSERT_TRUE(reader);
    const PackedBitmap* f = ReadFrame(*reader, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->header.bitCount, 8);
    EXPECT_NEAR(f->pixels[0], 117, 1);  // 0.587 * 200
}

// ------------------------------------------------------------ source dialog

TEST_F(V4l2SourceTest, SourceDialogShowsEachChangeAtOnceAndReportsRefusals) {
    FakeV4l2Device& d = camera({yuyv({{4, 2}})});
    constexpr std::uint32_t autoExposure = V4L2_CID_EXPOSURE_AUTO;
    constexpr std::uint32_t exposure = V4L2_CID_EXPOSURE_ABSOLUTE;
    FakeV4l2Control automatic{autoExposure,
                              V4L2_CTRL_TYPE_MENU,
                              "Auto Exposure",
                              0,
                              3,
                              1,
                              3,
                              3,
                              0,
                              {"", "Manual Mode", "", "Aperture Priority Mode"}};
    // Exposure counts only in manual mode (menu entry 1).
    FakeV4l2Control manual{exposure, V4L2_CTRL_TYPE_INTEGER, "Exposure", 1,    5000, 1, 156, 156, 0,
                           {},       autoExposure,           1,          false};
    d.controls = {automatic, manual};
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));

    host.answerDialog<V4l2SourceDialog>([&](V4l2SourceDialog& dialog) -> bool {
        EXPECT_TRUE(dialog.controls[1].inactive);
        if (!dialog.applyControl) {
            ADD_FAILURE() << "the dialog cannot apply changes";
            return false;
        }
        std::vector<DeviceControl> now = dialog.applyControl(autoExposure, 1);
        EXPECT_FALSE(now[1].inactive) << "exposure is free once auto exposure is off";
        EXPECT_EQ(now[0].value, 1);
        EXPECT_EQ(d.controls[0].value, 1) << "set at once";
        d.controls[1].busy = true;  // a driver that takes no exposure while streaming
        now = dialog.applyControl(exposure, 3000);
        EXPECT_EQ(now[1].value, 156) << "refused";
        dialog.controls = now;
        return true;
    });
    ASSERT_TRUE(source.showSourceDialog());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "The camera did not take the value 3000 for \"Exposure\"");

    // Cancel takes the changes back.
    host.answerDialog<V4l2SourceDialog>([&](V4l2SourceDialog& dialog) {
        dialog.applyControl(autoExposure, 3);
        EXPECT_EQ(d.controls[0].value, 3);
        return false;
    });
    ASSERT_TRUE(source.showSourceDialog());
    EXPECT_EQ(d.controls[0].value, 1);
}

TEST_F(V4l2SourceTest, TooFewBuffersAreGivenBackAndStreamingRefused) {
    FakeV4l2Device& d = camera({yuyv({{4, 2}})});
    d.maxBuffers = 1;
    V4l2Source source = makeSource();
    EXPECT_FALSE(source.connect(0));
    EXPECT_TRUE(d.buffers.empty()) << "the single buffer granted is freed again";
    EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "REQBUFS"), 2);
}

TEST_F(V4l2SourceTest, MultiPlanarOnlyDevicesAreListedAndStreamOnePlane) {
    FakeV4l2Device& d = camera({{V4L2_PIX_FMT_GREY, "Grey", {{3, 2}}, {{1, 10}}}});
    d.card = "Planar cam";
    d.multiPlanar = true;
    d.deviceCaps = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    d.extraBytesPerLine = 1;
    const std::vector<DriverEntry> drivers = listCaptureDrivers(io);
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(drivers[0].name, "Planar cam");

    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    EXPECT_EQ(source.frameSize().width, 3);
    EXPECT_EQ(source.activeFormat().layout.bytesPerLine, 4);
    d.supplyFrame({1, 2, 3, 0, 4, 5, 6, 0});
    ASSERT_TRUE(source.grab());
    EXPECT_EQ(source.lastGrab().pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(d.queued.size(), d.buffers.size());
}

// ----------------------------------------------- nodes that will not open

TEST_F(V4l2SourceTest, NodesThatCannotBeOpenedAreListedWithWhy) {
    io.addDevice("/dev/video0").card = "Webcam";
    io.addDevice("/dev/video1").openError = -EACCES;  // not in the video group
    io.addDevice("/dev/video2").failOpen = true;      // held by another program
    io.addDevice("/dev/video3").openError = -EIO;     // broken: left out
    const std::vector<DriverEntry> drivers = listCaptureDrivers(io);
    std::vector<std::pair<std::string, std::string>> listed;
    for (const DriverEntry& d : drivers) listed.emplace_back(d.name, d.devicePath);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Webcam", "/dev/video0"},
        {"video1 (no access)", "/dev/video1"},
        {"video2 (in use)", "/dev/video2"},
        {"Sky simulator", ""},
    };
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(io.openDescriptors(), 0);
}

TEST_F(V4l2SourceTest, ConnectingANodeThatWillNotOpenSaysWhatToDo) {
    struct Case {
        int openError;
        const char* says;
    };
    for (const Case c : {Case{-EACCES, "sudo usermod -aG video $USER"},
                         Case{-EBUSY, "in use by another program"}}) {
        FakeV4l2Device& d = camera({yuyv({{320, 240}})});
        d.openError = c.openError;
        V4l2Source source = makeSource();
        host.messages.clear();
        EXPECT_FALSE(source.connect(0));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].rfind("/dev/video0 cannot be opened: ", 0), 0u);
        EXPECT_NE(host.messages[0].find(c.says), std::string::npos) << host.messages[0];
    }
}

TEST_F(ClockedCameraTest, APassingSignalLossIsRiddenOutAndALastingOneLosesTheDevice) {
    FakeV4l2Device& d = greyCamera();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    ASSERT_TRUE(source.grab());

    // A few EIO answers in a row: the grabber's input came back.
    d.ioErrorDequeues = V4l2Device::transientIoErrorLimit - 1;
    const std::int64_t before = host.now();
    bool grabbed = false;
    for (int tries = 0; tries < 3 && !grabbed; ++tries) grabbed = source.grab();
    EXPECT_TRUE(grabbed);
    EXPECT_FALSE(source.deviceLost());
    EXPECT_EQ(d.ioErrorDequeues, 0);
    // The first answer comes at once, each later one a frame period after the last.
    EXPECT_GE(host.now() - before, (V4l2Device::transientIoErrorLimit - 2) * 33);

    // EIO that does not stop: the device counts as gone.
    d.ioErrorDequeues = 1000;
    for (int tries = 0; tries < 10 && !source.deviceLost(); ++tries) EXPECT_FALSE(source.grab());
    EXPECT_TRUE(source.deviceLost());
}

}  // namespace
}  // namespace nj::sources
