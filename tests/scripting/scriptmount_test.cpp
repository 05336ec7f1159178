// The mount lines of scripts against the simulated mount on a
// pseudo-terminal, through the view's shared mount port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "guiding/mountsimulator.h"
#include "guiding/mounttemplate.h"
#include "guiding/ptymountpeer.h"
#include "tests/scripting/scripttestsupport.h"

namespace nj::test {
namespace {

// Puts a simulated mount behind a pseudo-terminal and enters that terminal as a serial device of
// the view, so script lines travel through a real port to the simulator.
class ScriptMount : public ScriptTest {
  protected:
    bool startMount(const guiding::MountSimulatorOptions& options) {
        mount = std::make_unique<guiding::MountSimulator>(options);
        peer = std::make_unique<guiding::PtyMountPeer>(*mount, [] { return 0.0; });
        if (!peer->start()) return false;
        // The list counts from 0 and scripts count from 1, so entry 1 is the port that
        // opencommport:2 opens.
        view.cameraPort.devicePaths.serialDevices[1] = peer->devicePath();  // COM2
        return true;
    }
    // Declared before the peer, which refers to it: members are destroyed in reverse order, so at
    // the end of a test the peer goes first.
    std::unique_ptr<guiding::MountSimulator> mount;
    std::unique_ptr<guiding::PtyMountPeer> peer;
};

TEST_F(ScriptMount, GotoLinesReachTheMountAndThePortClosesWithTheScript) {
    ASSERT_TRUE(startMount({})) << peer->lastError();
    // One line for each goto form. The alt-azimuth one comes last, so its values are the ones left
    // in the mount's target.
    run("opencommport:2\n"
        "goto:12 34.5 N54 32\n"
        "gotohpp:12 34 56 S65 43 21\n"
        "gotoaltaz:+12 34 355 32\n");
    EXPECT_EQ(view.guideSettings.guideComPort, 1);
    EXPECT_EQ(view.guidePorts.mountPort(), nullptr);  // the script opened it, so its end closed it
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back(), "Script ended.\nThe com port has been closed.");
    // One message in all: the closing of the port is reported together with the end of the script,
    // and none of the three gotos complained.
    EXPECT_EQ(host.messages.size(), 1u) << host.messages.front();
    peer->withMount([](guiding::MountSimulator& m) {
        EXPECT_EQ(m.slews(), 3);
        // The literal is split after \xdf because a hexadecimal escape takes in all hex digits
        // that follow; unsplit, the 34 would become part of it.
        EXPECT_EQ(m.targetRa(),
                  "+12\xdf"
                  "34");  // the alt-az target came last
        EXPECT_EQ(m.targetDec(),
                  "355\xdf"
                  "32");
        const auto& sent = m.commands();
        // Opening the port sends this query before any goto. The test for an empty list is needed
        // because an ASSERT, which returns without a value, does not compile in a lambda returning
        // int.
        EXPECT_EQ(sent.empty() ? std::string() : sent.front(),
                  guiding::encodeMountBytes({0x06}));  // the alignment query
        // Searched for anywhere in the list, since later gotos add their own commands. The
        // simulator records a command without the leading # that the script side sends.
        EXPECT_NE(std::find(sent.begin(), sent.end(), ":Sr 12:34.5#"), sent.end());
        EXPECT_NE(std::find(sent.begin(), sent.end(),
                            ":Sd -65\xdf"
                            "43'21#"),
                  sent.end());
        return 0;
    });
}

TEST_F(ScriptMount, ASilentMountIsReportedAtEachStepAndTheScriptGoesOn) {
    guiding::MountSimulatorOptions silent;
    silent.silent = true;
    ASSERT_TRUE(startMount(silent)) << peer->lastError();
    // The port itself opens, so each step of the first goto is tried and reported on its own: Sr,
    // declination, then MS. After closecommport the second goto stops at once with a single
    // message.
    run("opencommport:2\n"
        "goto:12 34.5 N54 32\n"
        "closecommport:\n"
        "goto:12 34.5 N54 32\n");
    const std::vector<std::string> expected{
        "No response from telescope.  Please check connectiond port number in script.",
        "No response from telescope after Sr command.  Please check connection and port number "
        "in script.",
        "No response from telescope after Dec command.  Please check connection and port number "
        "in script.",
        "No response from telescope after MS command.  Please check connection and port number "
        "in script.",
        "Attempted GOTO without opening comm port"};
    // Checked fatally before the slice below, which would otherwise run past the end. More
    // messages may follow, so only the beginning of the list is compared.
    ASSERT_GE(host.messages.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(host.messages.begin(),
                                       host.messages.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(view.guidePorts.mountPort(), nullptr);
}

TEST_F(ScriptMount, OpenCommPortShowsTheAlignmentTheMountAnswers) {
    struct Case {
        char mode;
        const char* title;
    };
    // Pairs the letter the mount answers with the title expected from it.
    const Case cases[] = {{'A', "Nightjar - script - altaz"},
                          {'G', "Nightjar - script - equatorial"},
                          {'L', "Nightjar - script - land"},
                          {'P', "Nightjar - script - polar"},
                          {'X', "title before"}};  // any other answer leaves the title
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        guiding::MountSimulatorOptions options;
        options.alignmentMode = c.mode;
        ASSERT_TRUE(startMount(options)) << peer->lastError();
        // Set again for each case, so that a title left alone can be told from one that was
        // changed.
        view.display.titleText = "title before";
        // Opened through the script's mount binding and not by running a script, because the end
        // of a script puts the normal title back before it could be read.
        scripting::ScriptMount& binding = *view.script.operations().mount();
        EXPECT_TRUE(binding.openPort(2));
        EXPECT_EQ(view.display.titleText, c.title);
        // No script ends here to close the port, so each case does it itself.
        binding.closePort();
        EXPECT_TRUE(host.messages.empty());
    }
}

// The device "simulator" reaches the mount the sky simulator brings along.
const std::vector<std::string> onlyPortClosed{"Script ended.\nThe com port has been closed."};

// Names the device "simulator" in place of a path, which leads the port to the mount that lives
// with the connected sky simulator.
class SimulatedMount : public ScriptTest {
  protected:
    SimulatedMount() { view.cameraPort.devicePaths.serialDevices[1] = "simulator"; }  // COM2

    // Null when nothing is connected or the source is of another kind, so a test checks it before
    // use.
    sources::SimulatorSource* sky() {
        return dynamic_cast<sources::SimulatorSource*>(view.connectedSource());
    }
};

TEST_F(SimulatedMount, OpensOnlyWhileTheSkySimulatorIsConnected) {
    run("opencommport:2\n");
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.front(), "Error opening port - check Setup comms port");
    EXPECT_TRUE(
        host.logged("Serial port simulator: the simulated mount runs only while the sky "
                    "simulator is connected"));

    host.messages.clear();
    connectSimulator();
    run("opencommport:2\nnoautoquit:\n");
    // The mount answered the alignment query, or a message would say it did not.
    EXPECT_EQ(host.messages, onlyPortClosed);

    // Disconnecting takes the mount away, and the port open on it with it.
    run("opencommport:2\nnoautoquit:\ndisconnectdriver:\n");
    // The script did not close the port itself; its disconnectdriver line took away the mount, and
    // the port had to go too.
    EXPECT_EQ(view.guidePorts.mountPort(), nullptr);
    // Two commands fit one alignment query from each of the two openings since the simulator was
    // connected.
    EXPECT_TRUE(host.logged("Simulated mount stopped after 2 commands"));
}

TEST_F(SimulatedMount, AGuidedScriptCaptureKeepsTheCreepingStarInPlace) {
    connectSimulator(640, 480);
    // Half a second from image to image: the slow tracking moves the star
    // half a pixel each time unless the guider pulls it back.
    view.captureSettings.timeLapseMs = 500;
    // The order matters: the port is opened before guiding is switched on, and the star is
    // requested before the capture. startcapture holds the script until all 40 images are done, so
    // autoguide:0 cannot cut the guiding short.
    run("opencommport:2\n"
        "autoguide:1\n"
        "guidestar:\n"
        "setframesperimage:4\n"
        "settotalimages:40\n"
        "nosaveimages:\n"
        "startcapture:\n"
        "autoguide:0\n"
        "noautoquit:\n");
    EXPECT_FALSE(view.autoguider.state.autoguideOn);
    ASSERT_NE(sky(), nullptr);
    const double seconds = sky()->elapsedSeconds();
    // Forty images have 39 gaps of half a second, 19.5 seconds, which is why the limit is 19 and
    // not 20.
    EXPECT_GT(seconds, 19.0);  // twenty pixels unguided
    const sources::SkyOffset offset = sky()->simulator().pointingOffset(seconds);
    // The drift at half a pixel per image would be near 20 pixels; staying below 3 is possible
    // only if corrections reached the mount.
    EXPECT_LT(std::hypot(offset.x, offset.y), 3.0) << offset.x << ", " << offset.y;
    EXPECT_EQ(host.messages, onlyPortClosed);
    // The position in the log line depends on the image, so only its beginning is compared.
    EXPECT_TRUE(std::any_of(host.logLines.begin(), host.logLines.end(), [](const std::string& l) {
        return l.rfind("Guide star at ", 0) == 0;
    }));
}

TEST_F(SimulatedMount, NoStarFarEnoughInsideIsLoggedAndTheCaptureGoesOn) {
    connectSimulator(160, 120);  // too small for a patch and its search room
    view.captureSettings.timeLapseMs = 0;
    run("autoguide:1\nguidestar:\nsetframesperimage:2\nsettotalimages:3\nnosaveimages:\n"
        "startcapture:\nautoguide:0\n");
    // The missing star must not hold up the capture: the flag is off again and no images are left
    // to take.
    EXPECT_FALSE(view.guideStarFromImage);
    EXPECT_TRUE(host.logged("No guide star far enough inside the image"));
    EXPECT_EQ(view.capture.imagesLeft, 0);
}

}  // namespace
}  // namespace nj::test
