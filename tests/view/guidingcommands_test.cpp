// The Guiding and Cursor menus through the view: setup, Autoguide and a
// guided capture whose mount is the simulated one on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/view/nightjarview.h"
#include "app/view/simulatedmount.h"
#include "capture/capturecommands.h"
#include "guiding/guidesetup.h"
#include "guiding/guidingcommands.h"
#include "guiding/mountsimulator.h"
#include "guiding/ptymountpeer.h"
#include "sources/simulatorsource.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

// Runs the guiding commands on a complete view and checks what reaches the mount. Serial tests
// point COM2 at the pseudo-terminal of a simulated mount and compare the commands it received;
// parallel port tests look at the port state, the messages or the recorded relay commands.
// Dialogs, messages and clicks are answered from the host, and each answer has to be queued before
// the command that needs it, because the command runs through its dialogs before it returns. Bytes
// cross the pseudo-terminal on their own time, so a test waits for the expected number before it
// looks at the mount.
class GuidingCommands : public ::testing::Test {
  protected:
    GuidingCommands() : view(host) {
        view.captureSettings.imageDirectory = dir.dir();
        view.captureSettings.fileNamePrefix = "guided-";
    }
    // The order matters: the view is built on the host and members are destroyed in reverse, so
    // the view ends while its host and the directory still exist.
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

TEST_F(GuidingCommands, MenuItemsAreBuiltAndAutoguideCarriesTheCheckMark) {
    for (common::CommandKey key :
         {guiding::guideSetupKey, guiding::autoguideKey, guiding::manualCentringKey,
          guiding::cursorEnableKey, guiding::cursorPositionKey, guiding::cursorRotationKey,
          guiding::cursorZoomKey})
        EXPECT_TRUE(view.commandState(key).enabled) << key;
    // The command is a toggle: the first run switches guiding on, the second off, and both the
    // check mark and the log have to follow.
    view.runCommand(guiding::autoguideKey);
    EXPECT_TRUE(view.commandState(guiding::autoguideKey).checked);
    EXPECT_TRUE(host.logged("Autoguide on"));
    view.runCommand(guiding::autoguideKey);
    EXPECT_FALSE(view.commandState(guiding::autoguideKey).checked);
    EXPECT_TRUE(host.logged("Autoguide off"));
}

TEST_F(GuidingCommands, SetupMovesTheRelaysToTheParallelPortTheCameraCodeWrites) {
    // The function plays the user in the dialog. Returning true accepts the changes, false closes
    // it without accepting.
    host.answerDialog<guiding::GuideSetupDialog>([](guiding::GuideSetupDialog& d) {
        EXPECT_EQ(d.portChoice, 1);  // "Com 2", the default
        // The choice is an index, not a port number: 1 stands for Com 2, and 6 ends up as port 888
        // in the settings.
        d.portChoice = 6;
        d.pinText = "xxxxnsew";
        d.activeLow = true;
        return true;
    });
    view.runCommand(guiding::guideSetupKey);
    EXPECT_EQ(view.guideSettings.guideComPort, 888);
    EXPECT_EQ(view.cameraPort.guide.guidePort, 888);
    // The last four characters of the pin text name directions and give the low four bits, 0x0F;
    // each x leaves its bit clear. With active low relays those bits are high at rest, so the
    // state is 0x0F as well.
    EXPECT_EQ(view.cameraPort.guide.guideMask, 0x0F);
    EXPECT_EQ(view.cameraPort.guide.guideState, 0x0F);
    EXPECT_EQ(host.logLines.back().rfind("Autoguide setup: ", 0), 0u);
}

TEST_F(GuidingCommands, AutoguideWithoutParallelAccessSwitchesItselfOff) {
    view.guideSettings.guideComPort = 888;
    // A path that does not exist makes the access fail, whatever ports the machine has.
    view.cameraPort.devicePaths.parallelDevices[888] = dir.file("no-such-parport");
    view.runCommand(guiding::autoguideKey);
    EXPECT_FALSE(view.autoguider.state.autoguideOn);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back(),
              "Until the program can access the parallel port, Autoguiding through the parallel "
              "port is disabled");
    EXPECT_TRUE(host.logged("Autoguide off"));
}

TEST_F(GuidingCommands, GuidedCaptureStopsTheMountAtStartAndEndAndClosesThePort) {
    guiding::MountSimulator mount;
    guiding::PtyMountPeer peer(mount, [] { return 0.0; });
    ASSERT_TRUE(peer.start()) << peer.lastError();
    // The index is the COM number less one. COM2 is the default guide port, so the guide settings
    // need no change.
    view.cameraPort.devicePaths.serialDevices[1] = peer.devicePath();  // COM2
    auto simulator = std::make_unique<sources::SimulatorSource>(host, host);
    simulator->setFrameSize(320, 240);
    ASSERT_TRUE(view.connectSource(std::move(simulator)));
    view.runCommand(guiding::autoguideKey);
    // This is the middle of the 320 by 240 frame. The click is queued now because the capture asks
    // for it while the host runs below.
    host.queueClick(160, 120);  // the guide star after the first image
    view.captureSettings.totalImages = 3;
    view.captureSettings.framesPerImage = 2;
    view.runCommand(capture::captureStartKey);
    host.runUntilIdle();
    ASSERT_EQ(host.clickWaits.size(), 1u);
    EXPECT_EQ(host.clickWaits[0].mode, host::modeGuideRegion);
    ASSERT_TRUE(view.autoguider.state.reference.has_value());
    EXPECT_EQ(view.autoguider.state.reference->centreX, 160);
    EXPECT_EQ(view.guidePorts.mountPort(), nullptr);  // closed at the end
    // Two stop strings of 29 bytes make 58. Stopping here on a timeout also keeps front() and
    // back() below from being called on an empty list.
    ASSERT_TRUE(peer.waitUntilTakenIn(2 * 29, 2000)) << peer.bytesTakenIn();
    peer.withMount([](guiding::MountSimulator& m) {
        // The start-up stop string, at the start and again at the end.
        EXPECT_EQ(m.commands().front(), ":RG#");
        EXPECT_EQ(m.commands().back(), ":Qw#");
        return 0;
    });
}

TEST_F(GuidingCommands, ScopePadRelayButtonsMoveTheSimulatedMountOnTheParallelPort) {
    auto simulator = std::make_unique<sources::SimulatorSource>(host, host);
    simulator->setFrameSize(320, 240);
    ASSERT_TRUE(view.connectSource(std::move(simulator)));
    view.guideSettings.guideComPort = 888;  // LPT1, not claimed by anything yet
    host.answerDialog<guiding::ScopePadDialog>([](guiding::ScopePadDialog& d) {
        d.pad.press(guiding::Compass::north);
        d.pad.press(guiding::Compass::west);
        d.pad.stopPressed();
        return false;
    });
    view.runCommand(guiding::manualCentringKey);
    // The cast succeeds only if the view drives the simulated mount's ports while the simulator is
    // the source.
    auto* mount = dynamic_cast<SimulatedMountPorts*>(&view.guidePorts.mountPorts());
    ASSERT_NE(mount, nullptr);
    // The whole list is compared, so a missing stop or an extra command when the pad closes would
    // fail too.
    EXPECT_EQ(mount->commands(), (std::vector<std::string>{"relays n", "relays w", "relays -"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST(GuidingAfterRestart, TheSavedMirrorAndRotationApplyFromTheStart) {
    test::TempDir dir;
    test::TestHost host;
    {
        // The inner block ends this view, and with it the settings are saved, before the second
        // view starts on the same host.
        CNightjarView first(host);
        first.guideSettings.guideMirror = true;
        first.guideSettings.guideRotation = 1;
        first.guideSettings.serialFormat = guiding::formatK108;
    }  // saved at exit
    CNightjarView view(host);
    // This shows that the setting itself came back, so a failure below means that the commands
    // were not rebuilt from it.
    ASSERT_EQ(view.guideSettings.guideRotation, 1);
    // Without confirming the setup again, a star moving right is corrected
    // as the mirrored, rotated image needs (north), not as an upright one.
    EXPECT_EQ(view.guideSettings.guideCommands.slot[guiding::slotStarRight], "N1\r\n");
    EXPECT_EQ(view.guideSettings.guideCommands.slot[guiding::slotStarUp],
              guiding::compassCommand(guiding::formatK108, guiding::Compass::west));
}

TEST_F(GuidingCommands, ScopePadIsShownAndReleasesItsPortHoweverItCloses) {
    guiding::MountSimulator mount;
    guiding::PtyMountPeer peer(mount, [] { return 0.0; });
    ASSERT_TRUE(peer.start()) << peer.lastError();
    view.cameraPort.devicePaths.serialDevices[1] = peer.devicePath();
    host.answerDialog<guiding::ScopePadDialog>([](guiding::ScopePadDialog& d) {
        d.pad.press(guiding::Compass::north);
        // North is still pressed here and no stop follows, so only the closing of the pad can halt
        // the mount.
        return false;  // the close box
    });
    view.runCommand(guiding::manualCentringKey);
    EXPECT_EQ(host.dialogCaptions.back(), "Scope Pad");
    // The opening stop is 24 bytes, the press north 10 and the closing stop 24, 58 in all. The
    // opening stop is five commands, which puts the rate at index 5 and the move at index 6.
    ASSERT_TRUE(peer.waitUntilTakenIn(24 + 10 + 24, 2000)) << peer.bytesTakenIn();
    peer.withMount([](guiding::MountSimulator& m) {
        EXPECT_FALSE(m.moving());
        EXPECT_EQ(m.commands()[5], ":RG#");  // after the opening stop: the slowest rate
        EXPECT_EQ(m.commands()[6], ":Mn#");
        return 0;
    });
    EXPECT_TRUE(host.messages.empty());
}

// The device chosen from the setup dialog is the one the next opening uses,
// without a restart.
TEST_F(GuidingCommands, DeviceChosenInTheSetupIsOpenedByTheScopePad) {
    guiding::MountSimulator mount;
    guiding::PtyMountPeer peer(mount, [] { return 0.0; });
    ASSERT_TRUE(peer.start()) << peer.lastError();
    host.answerDialog<guiding::GuideSetupDialog>([this](guiding::GuideSetupDialog& d) {
        EXPECT_EQ(d.serialDevices.deviceOf(2), "/dev/ttyS1");
        // This opens the second dialog from inside the first, and its result becomes the answer to
        // the setup. The answer for the second dialog is queued below, before the command runs.
        return d.serialDevices.choose(host, 2);
    });
    host.answerDialog<ports::SerialDevicesDialog>([&peer](ports::SerialDevicesDialog& d) {
        EXPECT_EQ(d.firstCom, 2);
        EXPECT_EQ(d.present.back().path, "simulator");
        d.devices[1] = peer.devicePath();
        return true;
    });
    view.runCommand(guiding::guideSetupKey);
    EXPECT_EQ(view.cameraPort.devicePaths.serialDevices[1], peer.devicePath());
    host.answerDialog<guiding::ScopePadDialog>([](guiding::ScopePadDialog& d) {
        EXPECT_TRUE(d.pad.serialOpen());
        return false;
    });
    view.runCommand(guiding::manualCentringKey);
    // The 24 bytes of the opening stop arriving at the peer prove that the pad opened the chosen
    // device and not the former one.
    ASSERT_TRUE(peer.waitUntilTakenIn(24, 2000)) << peer.bytesTakenIn();
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(GuidingCommands, ScopePadWhosePortDoesNotOpenOffersToChooseItsDevice) {
    guiding::MountSimulator mount;
    guiding::PtyMountPeer peer(mount, [] { return 0.0; });
    ASSERT_TRUE(peer.start()) << peer.lastError();
    const std::string missing = dir.file("no-such-tty");
    view.cameraPort.devicePaths.serialDevices[1] = missing;
    // Message answers are used in the order they are queued, so this one belongs to the error and
    // the next to the question.
    host.answerMessage(host::MessageResult::Ok);   // the opening's own message
    host.answerMessage(host::MessageResult::Yes);  // choose the device?
    host.answerDialog<ports::SerialDevicesDialog>([&peer](ports::SerialDevicesDialog& d) {
        d.devices[1] = peer.devicePath();
        return true;
    });
    // It starts as false, so the check below also fails if the pad never appears.
    bool opened = false;
    host.answerDialog<guiding::ScopePadDialog>([&opened](guiding::ScopePadDialog& d) {
        opened = d.pad.serialOpen();
        return false;
    });
    view.runCommand(guiding::manualCentringKey);
    EXPECT_TRUE(opened);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], "Error opening port - check Setup comms port");
    EXPECT_EQ(host.messages[1],
              "COM2 (" + missing + ") could not be opened.\nChoose the serial device of COM2?");

    // Answered No, the pad opens without its port as before.
    view.cameraPort.devicePaths.serialDevices[1] = missing;
    host.answerMessage(host::MessageResult::Ok);
    host.answerMessage(host::MessageResult::No);
    host.answerDialog<guiding::ScopePadDialog>([&opened](guiding::ScopePadDialog& d) {
        opened = d.pad.serialOpen();
        return false;
    });
    view.runCommand(guiding::manualCentringKey);
    // The first round left this true, so false shows that the pad did come up again, this time
    // without a port.
    EXPECT_FALSE(opened);
    // The messages of both rounds add up: an error and a question each time.
    EXPECT_EQ(host.messages.size(), 4u);
}

}  // namespace
}  // namespace nj::app
