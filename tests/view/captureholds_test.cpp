// While a capture runs, the commands that would change what it works with
// are disabled; tried anyway (by key, from a script or the bridge) they say
// so under the image and do nothing. After the capture they work again.
#include <gtest/gtest.h>

#include "app/view/commands.h"
#include "app/view/nightjarview.h"
#include "calibration/darkcommands.h"
#include "capture/capturecommands.h"
#include "remote/remotecommands.h"
#include "sources/simulatorsource.h"
#include "stacking/stackingcommands.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

class CaptureHolds : public testing::Test {
  protected:
    CaptureHolds() : view(host) {
        view.captureSettings.imageDirectory = dir.dir();
        auto simulator = std::make_unique<sources::SimulatorSource>(host, host);
        simulator->setFrameSize(64, 48);
        EXPECT_TRUE(view.connectSource(std::move(simulator)));
        view.captureSettings.totalImages = 2;
        view.captureSettings.framesPerImage = 2;
    }
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(CaptureHolds, CommandsThatChangeTheCapturesInputWaitForItsEnd) {
    struct Case {
        CommandKey key;
        const char* refusal;
    };
    const Case held[] = {
        {fileLoadFitsKey, "Load FITS image is not available while a capture runs"},
        {configLoadKey, "Load configuration is not available while a capture runs"},
        {captureSetupKey, "Setup is not available while a capture runs"},
        {stacking::manualSumKey, "Manual sum is not available while a capture runs"},
        {calibration::darkFromFileKey,
         "Use darkframe from file is not available while a capture runs"},
    };
    for (const Case& c : held) EXPECT_TRUE(view.commandState(c.key).enabled) << c.key;
    view.runCommand(capture::captureStartKey);
    ASSERT_TRUE(view.capture.running());
    for (const Case& c : held) {
        SCOPED_TRACE(std::string(c.key));
        EXPECT_FALSE(view.commandState(c.key).enabled);
        EXPECT_FALSE(view.commands().run(c.key));  // no dialog comes up
        EXPECT_NE(view.display.imageCaption.find(c.refusal), std::string::npos)
            << view.display.imageCaption;
    }
    // Commands outside the rule keep their own state.
    EXPECT_TRUE(view.commandState(configSaveKey).enabled);
    EXPECT_TRUE(view.commandState(remote::ftpSetupKey).enabled);
    EXPECT_TRUE(host.fileDialogs.empty());
    EXPECT_TRUE(host.dialogCaptions.empty());

    host.runUntilIdle();
    ASSERT_FALSE(view.capture.running());
    for (const Case& c : held) EXPECT_TRUE(view.commandState(c.key).enabled) << c.key;
}

}  // namespace
}  // namespace nj::app
