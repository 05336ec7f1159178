// The TWAIN-kind source over SANE's test backend.
#include "sources/twainsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>

#include "imagefiles/dibframe.h"
#include "tests/support/devicetests.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

namespace fs = std::filesystem;

class TwainSourceTest : public ::testing::Test {
  protected:
    // extra is configuration text for the backend, one option per line, each ended by a newline.
    // The tests call this before they list or connect, so that the options are in place when the
    // backend is used.
    void useBackend(const std::string& extra = "") { test::useSaneTestBackend(extra); }
    TwainSource make() { return TwainSource(host, {"test:0", "Test scanner"}); }

    test::TempDir dir;
    test::TestHost host;
};

// Only names are compared exactly; the label's wording is left to the backend and just has to be
// there.
TEST_F(TwainSourceTest, ListsTheDevicesOfTheConfiguredBackend) {
    useBackend();
    const std::vector<SaneDeviceInfo> devices = listSaneDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "test:0");
    EXPECT_EQ(devices[1].name, "test:1");
    EXPECT_FALSE(devices[0].label.empty());
}

TEST_F(TwainSourceTest, EachGrabIsAWholeImageSavedAsABitmap) {
    struct Case {
        std::string mode;
        int bits;
    };
    // Both pixel depths go through the same steps, since a colour scan must be saved with 24 bits
    // per pixel and a grey one with 8.
    for (const Case& k : {Case{"Color", 24}, Case{"Gray", 8}}) {
        SCOPED_TRACE(k.mode);
        useBackend("mode " + k.mode + "\n");
        TwainSource source = make();
        ASSERT_TRUE(source.connect(0)) << source.lastError();
        ASSERT_TRUE(source.grab());
        // 40 x 30 mm at 25 dots per inch.
        EXPECT_NEAR(source.frameSize().width, 39, 1);
        // At 25.4 mm to the inch, 40 mm gives 39.4 dots and 30 mm gives 29.5. The tolerance of 1
        // allows for rounding either way.
        EXPECT_NEAR(source.frameSize().height, 29, 1);
        const std::string path = dir.file("tempgrab-" + k.mode + ".bmp");
        ASSERT_TRUE(source.saveFrameToFile(path));
        const imagefiles::DibReadResult read = imagefiles::readDibFile(path);
        ASSERT_EQ(read.status, imagefiles::DibReadStatus::ok);
        EXPECT_EQ(read.frame.bitsPerPixel, k.bits);
        EXPECT_EQ(read.frame.width, source.frameSize().width);
        const std::set<std::uint8_t> values(read.frame.pixels.begin(), read.frame.pixels.end());
        EXPECT_GT(values.size(), 2u);  // the test picture, not a blank page
        ASSERT_TRUE(source.grab()) << "a second scan after the first";
        source.disconnect();
        EXPECT_FALSE(source.isConnected());
        // A source that was disconnected must refuse a grab rather than reuse the closed device.
        EXPECT_FALSE(source.grab());
    }
}

TEST_F(TwainSourceTest, AnInputOutputErrorIsADeviceGoneWithNoImage) {
    // The option makes reading fail, not opening, so connect() still succeeds and the error first
    // appears in grab().
    useBackend("read-status-code \"SANE_STATUS_IO_ERROR\"\n");
    TwainSource source = make();
    ASSERT_TRUE(source.connect(0)) << source.lastError();
    EXPECT_FALSE(source.grab());
    EXPECT_TRUE(source.deviceLost());
    // With no image held, saving must fail without leaving an empty or partial file behind.
    EXPECT_FALSE(source.saveFrameToFile(dir.file("tempgrab.bmp")));
    EXPECT_FALSE(fs::exists(dir.file("tempgrab.bmp")));
    EXPECT_FALSE(source.grab()) << "nothing more is asked of a device that is gone";
}

// A scan that takes long (here 85 buffers of 64 KB, 0.2 s each) is read
// beside the window: its events go on meanwhile, and the scan ends at the
// time limit (the device counts as gone) or at Escape (it stays usable).
TEST_F(TwainSourceTest, ASlowScanKeepsTheWindowGoingAndEndsAtTheLimitOrOnEscape) {
    // 100 mm at 600 dots per inch is about 2362 dots, so the grey image has some 5.6 million
    // bytes, or 85 buffers. At 0.2 s each the full scan takes about 17 s, well over the 12 s
    // allowed below, so a scan that ran to its end would fail the test.
    useBackend(
        "mode Gray\ntest-picture \"Solid black\"\nresolution 600.0\nbr_x 100.0\nbr_y 100.0\n"
        "read-delay true\nread-delay-duration 200000\n");
    // The Escape case has a limit of 60 s, longer than the whole scan, so the limit cannot be what
    // ends it.
    struct Case {
        const char* what;
        int limitMs;
        bool escape;
        bool lost;
        const char* error;
    };
    const Case cases[] = {
        {"time limit", 1000, false, true, "the device did not deliver in time"},
        {"Escape", 60000, true, false, "the scan was cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A running count, not a flag. It is still 1 when the second grab starts, so the source
        // has to look for an increase; taking any nonzero count as a cancel could end that scan
        // before the event at 100 ms.
        std::uint64_t escapes = 0;
        TwainSource source(
            host, {"test:0", "Test scanner"}, [&] { return escapes; }, c.limitMs);
        ASSERT_TRUE(source.connect(0)) << source.lastError();
        // A lost device gets one grab. After Escape a second one must scan again and be cancelled
        // in the same way, which shows that the device stayed usable.
        for (int grab = 0; grab < (c.lost ? 1 : 2); ++grab) {
            bool windowWentOn = false;
            // The event is due while the scan is still being read, so it can only have run by the
            // check below if grab() kept serving the host's events.
            host.schedule(host.now() + 100, [&] { windowWentOn = true; });
            if (c.escape) host.schedule(host.now() + 300, [&] { ++escapes; });
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(source.grab());
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
            EXPECT_TRUE(windowWentOn);
            EXPECT_EQ(source.deviceLost(), c.lost);
            EXPECT_EQ(source.lastError(), c.error);
            EXPECT_FALSE(source.saveFrameToFile(dir.file("tempgrab.bmp")));
        }
    }
}

TEST_F(TwainSourceTest, AnUnknownDeviceDoesNotOpen) {
    useBackend();
    // The source is built straight from a name that is not in the device list, so the failure has
    // to come from connect(), with a reason in lastError().
    TwainSource source(host, {"test:9", "none"});
    EXPECT_FALSE(source.connect(0));
    EXPECT_FALSE(source.lastError().empty());
}

}  // namespace
}  // namespace nj::sources
