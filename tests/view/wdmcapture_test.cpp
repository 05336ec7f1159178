// A GStreamer device (videotestsrc) through the whole program: Driver menu,
// capture into FITS files, device gone, disconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "common/textformat.h"
#include "imagefiles/fitsreader.h"
#include "sources/sourcecommands.h"
#include "tests/support/controlsdialogtests.h"
#include "tests/support/devicetests.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"
#include "tests/view/viewcapture.h"

namespace nj::app {
namespace {

namespace fs = std::filesystem;

// Expected file size: one 2880-byte header block plus the pixels at four bytes each, padded to
// whole 2880-byte blocks. For 160 x 120 the data is 76800 bytes, which rounds up to 27 blocks or
// 77760 bytes, so the file has 80640. The cast comes first so that the product is not computed in
// int.
std::uintmax_t fits32Size(int width, int height) {
    const std::uintmax_t data = static_cast<std::uintmax_t>(width) * height * 4;
    return 2880 + (data + 2879) / 2880 * 2880;
}

// Each test gets a fresh directory, host and view. The members must stay in this order: the view
// is constructed with the host, and its destructor runs before those of the host and the
// directory.
class WdmCaptureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::useSharedGstreamerRegistry(); }

    WdmCaptureTest() : view(host) {
        // The tests look for names such as wdm-000.fit in this directory, so they depend on this
        // prefix.
        captureInto(view, dir.dir(), "wdm-");
        view.captureSettings.captureMethod = common::CaptureMethod::scratchFile;
    }

    // Replaces the whole list, so the pipeline is always entry 0 and is reached through
    // connectWdmKeys[0].
    void offer(const std::string& pipeline) {
        view.deviceSettings.wdmPipelines = {pipeline};
        view.enumerateWdmDevices();
    }

    // The image read back from a FITS file written by the capture.
    imagefiles::WorkingImage readBack(const std::string& name) {
        imagefiles::WorkingImage image;
        // A failed read is recorded but does not end the test, because ASSERT macros cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(imagefiles::readFitsFile(image, dir.file(name), host, host)) << name;
        return image;
    }

    // The one FITS file a capture wrote, read and then removed.
    imagefiles::WorkingImage takeCapturedImage() {
        // The paths are gathered first, so the removal below happens after the directory walk has
        // ended.
        std::vector<fs::path> written;
        for (const auto& entry : fs::directory_iterator(dir.dir()))
            if (entry.path().extension() == ".fit") written.push_back(entry.path());
        EXPECT_EQ(written.size(), 1u);
        // Keeps written[0] valid when nothing was saved; the caller then gets an empty image and
        // its size checks fail.
        if (written.empty()) return {};
        imagefiles::WorkingImage image = readBack(written[0].filename().string());
        // Without the removal, a second capture in the same test would leave old files behind and
        // break the count of one.
        fs::remove(written[0]);
        return image;
    }

    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(WdmCaptureTest, ConnectCaptureAndDisconnectThroughTheDriverMenu) {
    // 162 is deliberately no multiple of four: the window must fit all 162 columns while the file
    // keeps 160.
    offer(test::testPatternPipeline(162, 120));
    const auto connect1 = sources::connectWdmKeys[0];
    EXPECT_TRUE(view.commandState(connect1).enabled);
    EXPECT_EQ(view.commandState(connect1).text, view.deviceSettings.wdmPipelines[0]);
    EXPECT_FALSE(view.commandState(sources::connectWdmKeys[1]).enabled);

    view.runCommand(connect1);
    ASSERT_NE(view.connectedSource(), nullptr) << (host.messages.empty() ? "" : host.messages[0]);
    EXPECT_TRUE(host.logged("WDM driver 1 connected"));
    EXPECT_EQ(view.sourceState.wdmRunning(), 2);
    EXPECT_FALSE(view.commandState(connect1).enabled);  // while the pipeline runs
    EXPECT_TRUE(view.commandState(capture::captureStartKey).enabled);
    EXPECT_EQ(host.windowFits.back(), std::make_pair(162, 120));

    // Two images of three frames each, hence the two file names below and the factor of three in
    // the brightness limit.
    runCapture(view, host, 2, 3);
    EXPECT_TRUE(host.logged("End capture"));
    for (const char* name : {"wdm-000.fit", "wdm-001.fit"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir.file(name)));
        // The scratch file keeps whole groups of four columns.
        EXPECT_EQ(fs::file_size(dir.file(name)), fits32Size(160, 120));
        const imagefiles::WorkingImage image = readBack(name);
        EXPECT_EQ(image.imageWidth, 160);
        // Three frames of snow, each pixel the sum of its three channels.
        const std::set<std::int32_t> values(image.planeRed.begin(), image.planeRed.end());
        // Many distinct values rule out a blank or evenly filled image.
        EXPECT_GT(values.size(), 100u);
        // The set is sorted, so its last element is the brightest pixel. The limit is 3 frames x 3
        // channels x 255 = 2295.
        EXPECT_LE(*values.rbegin(), 3 * 3 * 255);
    }
    // Each image is its own frames, not a copy of the one before.
    EXPECT_NE(readBack("wdm-000.fit").planeRed, readBack("wdm-001.fit").planeRed);

    view.runCommand(sources::disconnectKey);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.lastDriver, 101);
    EXPECT_EQ(view.sourceState.wdmRunning(), 0);
    EXPECT_TRUE(view.commandState(connect1).enabled);
    EXPECT_FALSE(view.commandState(capture::captureStartKey).enabled);
}

TEST_F(WdmCaptureTest, LongExposureTakesTheBrightestOfABurst) {
    offer(test::testPatternPipeline(64, 48));
    view.runCommand(sources::connectWdmKeys[0]);
    ASSERT_NE(view.connectedSource(), nullptr);
    view.longExposure.serialControl = true;
    view.longExposure.exposureMs = 1000;
    view.captureSettings.debugWdmCapture = true;
    runCapture(view, host, 1, 1);
    ASSERT_TRUE(fs::exists(dir.file("wdm-000.fit")));
    // The first and last names, with the absence of number 30 below, pin the burst at 30 grabs,
    // numbered from 00, although the capture asks for a single frame.
    for (const char* name : {"tempgrab00.bmp", "tempgrab29.bmp"})
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    EXPECT_FALSE(fs::exists(dir.file("tempgrab30.bmp")));
}

TEST_F(WdmCaptureTest, ADeviceThatGoesAwayIsReportedOnceAndNothingStaleIsSaved) {
    // The stream ends after 40 frames: the capture asks for far more.
    offer(test::testPatternPipeline(32, 24, "num-buffers=40"));
    view.runCommand(sources::connectWdmKeys[0]);
    ASSERT_NE(view.connectedSource(), nullptr);
    // Ten images of ten frames need 100 frames, so the stream must end during the capture.
    runCapture(view, host, 10, 10);
    EXPECT_FALSE(view.capture.running());
    // Only the start of the message is compared, and an exact count catches a loss that is
    // reported repeatedly.
    const auto lost = std::count_if(host.messages.begin(), host.messages.end(), [](const auto& m) {
        return m.starts_with("The video capture device is no longer accessible");
    });
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(view.connectedSource(), nullptr);
    EXPECT_EQ(view.sourceState.wdmConnected(), 0);
    // At most the images whose frames all came are saved.
    int saved = 0;
    for (int n = 0; n < 10; ++n) saved += fs::exists(dir.file(common::format("wdm-%03d.fit", n)));
    // 40 frames fill at most four images of ten, so a fifth file would hold missing or repeated
    // frames. Saving none also passes.
    EXPECT_LT(saved, 5);
}

TEST_F(WdmCaptureTest, VideoFormatRebuildsThePipelineWithTheSizeChosenAndKeepsIt) {
    // No size is given in the pipeline, which leaves it open to the choice in the dialog.
    offer("videotestsrc is-live=true pattern=snow");
    const auto connect1 = sources::connectWdmKeys[0];
    // The second pass starts with 640 x 480 remembered, so it also shows that a new choice
    // replaces the kept one.
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{320, 240}}) {
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        SCOPED_TRACE(size);
        view.runCommand(connect1);
        ASSERT_NE(view.connectedSource(), nullptr);
        ASSERT_TRUE(view.commandState(sources::videoFormatKey).enabled);
        // The answer must be in place before the command runs, since the dialog opens within it.
        host.answerDialog<sources::V4l2SourceDialog>([&](sources::V4l2SourceDialog& dialog) {
            return test::pickMenuEntry(dialog, "Frame size", size);
        });
        // Otherwise the second pass could be satisfied by the log line of the first.
        host.logLines.clear();
        view.runCommand(sources::videoFormatKey);
        EXPECT_EQ(host.dialogCaptions.back(), "Video Format");
        EXPECT_TRUE(host.logged("Video format adjusted"));
        ASSERT_NE(view.connectedSource(), nullptr)
            << (host.messages.empty() ? "" : host.messages[0]);
        EXPECT_EQ(view.sourceState.wdmRunning(), 2);
        EXPECT_EQ(host.windowFits.back(), std::make_pair(width, height));

        // The next connect asks the device for the same size, without the page.
        view.runCommand(sources::disconnectKey);
        // An unchanged count after the connect proves that no dialog was opened.
        const std::size_t pages = host.dialogCaptions.size();
        view.runCommand(connect1);
        ASSERT_NE(view.connectedSource(), nullptr);
        EXPECT_EQ(host.dialogCaptions.size(), pages);
        runCapture(view, host, 1, 1);
        const imagefiles::WorkingImage image = takeCapturedImage();
        EXPECT_EQ(image.imageWidth, width);
        EXPECT_EQ(image.imageHeight, height);
        // The connect command is disabled while the pipeline runs, so the next pass needs a
        // disconnected view.
        view.runCommand(sources::disconnectKey);
    }
}

TEST_F(WdmCaptureTest, AFormatTheDeviceNoLongerGivesFailsOnceAndIsThenLeftToTheDevice) {
    // The device delivers 64 x 48 only, so the 640 x 480 format set below cannot be met.
    offer(test::testPatternPipeline(64, 48));
    // As kept from an earlier connect of a device that has changed since.
    view.sourceState.wdmStreamFormats[0] = {"BGR", 640, 480, 30, 1};
    view.runCommand(sources::connectWdmKeys[0]);
    EXPECT_EQ(view.connectedSource(), nullptr);
    // Asserted because messages[0] is read next.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].starts_with("Couldn't render capture stream."))
        << host.messages[0];

    // Nothing is reset in between, so success here shows that the failed connect discarded the
    // kept format.
    view.runCommand(sources::connectWdmKeys[0]);
    ASSERT_NE(view.connectedSource(), nullptr);
    EXPECT_EQ(host.windowFits.back(), std::make_pair(64, 48));
    // The successful connect has stored the size the device really gave.
    EXPECT_EQ(view.sourceState.wdmStreamFormats[0].width, 64);
}

}  // namespace
}  // namespace nj::app
