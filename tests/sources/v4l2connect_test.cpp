// Connecting a V4L2 node: the driver list, the format within the frame
// limit, the buffers and planes a device offers, and nodes that will not open.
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
#include "tests/sources/v4l2sourcetest.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

// ------------------------------------------------------------ driver list

TEST_F(V4l2SourceTest, DriverListHasCaptureNodesThenTheSimulator) {
    // The listed name is cut to 20 bytes, which here ends just before the colon.
    io.addDevice("/dev/video0").card = "USB2.0 HD UVC WebCam: Integrated";
    // Metadata and output nodes stream but do not capture pictures, so video1 and video2 get no
    // slot. The entries after them move up: video3 lands in slot 1 and video4 in slot 2.
    io.addDevice("/dev/video1").deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    io.addDevice("/dev/video2").deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    // This node cannot be asked for its card name or capabilities, so it is listed under its node
    // name with the reason.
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
    // Listing opens nodes to query them and has to close them again, or a later connect could find
    // the camera busy.
    EXPECT_EQ(io.openDescriptors(), 0);
}

TEST_F(V4l2SourceTest, DriverListKeepsFiveSlotsWithTheSimulatorLast) {
    // Seven cameras compete for four slots, as the fifth is kept for the simulator: cam0 to cam3
    // are listed and cam4 to cam6 are dropped.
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
    // This is exactly 20 bytes long, the longest name that passes uncut.
    EXPECT_EQ(cutDriverName("exactly twenty chars"), "exactly twenty chars");
    // "é" takes bytes 20 and 21: it does not fit whole and goes.
    EXPECT_EQ(cutDriverName("Webcam Logitech 123\xC3\xA9xyz"), "Webcam Logitech 123");
    // With one digit less, "é" takes bytes 19 and 20 and fits whole. The letter after the escape
    // matters: x is no hex digit, so \xA9 ends there, whereas a letter from a to f would be read
    // as part of it.
    EXPECT_EQ(cutDriverName("Webcam Logitech 12\xC3\xA9xyz"), "Webcam Logitech 12\xC3\xA9");
}

TEST_F(V4l2SourceTest, FactoryMakesTheSourceOfEachSlot) {
    io.addDevice(camPath, {yuyv({{640, 480}})});
    // Slots follow the order of the driver list, so 0 is the camera and 1 the simulator. An index
    // outside the list gives null, on either side.
    DriverFactory factory(listCaptureDrivers(io), io, host, host, host);
    ASSERT_EQ(factory.count(), 2);
    auto cam = factory.create(0);
    ASSERT_TRUE(dynamic_cast<V4l2Source*>(cam.get()));
    // static_cast checks nothing at run time, so the dynamic_cast assertion above has to come
    // first.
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

// The limit is 1392 x 1040, and a size of exactly that passes. 1393 x 1040 is one column too wide
// and gives way to 640 x 480 if the device offers it; if it is the only size, connect() still
// succeeds and refusing it is left to the caller.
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
    // A current size of {0, 0} leaves the device at its first offered format. With H.264 first,
    // that cannot be read, so the source moves to MJPEG and takes 1280 x 720, the larger of its
    // two sizes. With YUYV 640 x 480 first, the format is readable and within the limit, so it
    // stays although MJPEG offers more.
    for (const FormatCase& c : cases) {
        // Each case has its own fake system, so no device or open descriptor carries over from the
        // one before.
        FakeV4l2Io caseIo;
        FakeV4l2Device& d = caseIo.addDevice(camPath, c.formats);
        if (c.current.first) {
            d.width = c.current.first;
            d.height = c.current.second;
        }
        V4l2Source source(caseIo, host, host, host, camPath, "cam");
        ASSERT_EQ(source.connect(0), c.connects) << c.name;
        if (!c.connects) {
            // A refused connect must close the node it opened. The rest is skipped because there
            // is no active format to compare.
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
    // Both capture and streaming are needed. The second device captures but offers only read/write
    // access, and the last two stream but are no video capture nodes.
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
    // No device was added under this path, so opening the node itself fails.
    V4l2Source missing(io, host, host, host, "/dev/video9", "gone");
    EXPECT_FALSE(missing.connect(0));
}

TEST_F(V4l2SourceTest, TooFewBuffersAreGivenBackAndStreamingRefused) {
    FakeV4l2Device& d = camera({yuyv({{4, 2}})});
    // One buffer is too few to stream with: the driver would have none to fill while the program
    // holds it.
    d.maxBuffers = 1;
    V4l2Source source = makeSource();
    EXPECT_FALSE(source.connect(0));
    EXPECT_TRUE(d.buffers.empty()) << "the single buffer granted is freed again";
    // The first REQBUFS asks for buffers and gets one, the second hands it back. In V4L2 a request
    // for zero buffers frees those granted.
    EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "REQBUFS"), 2);
}

TEST_F(V4l2SourceTest, MultiPlanarOnlyDevicesAreListedAndStreamOnePlane) {
    // Set up the device fully before connecting, since the source reads its capabilities and
    // format then.
    FakeV4l2Device& d = camera({{V4L2_PIX_FMT_GREY, "Grey", {{3, 2}}, {{1, 10}}}});
    d.card = "Planar cam";
    d.multiPlanar = true;
    d.deviceCaps = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    // Pads each row: 3 grey pixels take 3 bytes and the extra one makes 4 bytes per line.
    d.extraBytesPerLine = 1;
    const std::vector<DriverEntry> drivers = listCaptureDrivers(io);
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(drivers[0].name, "Planar cam");

    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    EXPECT_EQ(source.frameSize().width, 3);
    EXPECT_EQ(source.activeFormat().layout.bytesPerLine, 4);
    // Two rows of 4 bytes, the last byte of each being padding. The grab must step by bytesPerLine
    // and copy only the width, which gives 1 to 6 without the zeros.
    d.supplyFrame({1, 2, 3, 0, 4, 5, 6, 0});
    ASSERT_TRUE(source.grab());
    EXPECT_EQ(source.lastGrab().pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    // A grabbed buffer has to be queued again once its picture is copied, or the driver would run
    // out of buffers after a few frames.
    EXPECT_EQ(d.queued.size(), d.buffers.size());
}

// ----------------------------------------------- nodes that will not open

TEST_F(V4l2SourceTest, NodesThatCannotBeOpenedAreListedWithWhy) {
    io.addDevice("/dev/video0").card = "Webcam";
    io.addDevice("/dev/video1").openError = -EACCES;  // not in the video group
    // Access refused and device busy are things the user can change, so such nodes stay visible
    // with the reason in their name, whereas an I/O error drops the node.
    io.addDevice("/dev/video2").failOpen = true;      // held by another program
    io.addDevice("/dev/video3").openError = -EIO;     // broken: left out
    const std::vector<DriverEntry> drivers = listCaptureDrivers(io);
    // Name and path are paired so that one comparison covers the order, the count and the match
    // between the two.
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
    // Errors are negative errno values, the form in which the fake system reports a failed open.
    struct Case {
        int openError;
        const char* says;
    };
    for (const Case c : {Case{-EACCES, "sudo usermod -aG video $USER"},
                         Case{-EBUSY, "in use by another program"}}) {
        FakeV4l2Device& d = camera({yuyv({{320, 240}})});
        d.openError = c.openError;
        V4l2Source source = makeSource();
        // The host is shared by both cases, so the first message has to go before the count of one
        // can hold for the second.
        host.messages.clear();
        EXPECT_FALSE(source.connect(0));
        ASSERT_EQ(host.messages.size(), 1u);
        // rfind with start position 0 can only match at the beginning, so this checks that the
        // message starts with the node and the failure.
        EXPECT_EQ(host.messages[0].rfind("/dev/video0 cannot be opened: ", 0), 0u);
        EXPECT_NE(host.messages[0].find(c.says), std::string::npos) << host.messages[0];
    }
}

}  // namespace
}  // namespace nj::sources
