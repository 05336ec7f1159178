// The mount lines of scripts against the simulated mount on a
// pseudo-terminal, through the view's shared mount port.
#include <gtest/gtest.h>

#include <algorithm>

#include "guiding/mountsimulator.h"
#include "guiding/mounttemplate.h"
#include "guiding/ptymountpeer.h"
#include "tests/scripting/scripttestsupport.h"

namespace nj::test {
namespace {

class ScriptMount : public ScriptTest {
  protected:
    bool startMount(const guiding::MountSimulatorOptions& options) {
        mount = std::make_unique<guiding::MountSimulator>(options);
        peer = std::make_unique<guiding::PtyMountPeer>(*mount, [] { return 0.0; });
        if (!peer->start()) return false;
        view.cameraPort.devicePaths.serialDevices[1] = peer->devicePath();  // COM2
        return true;
    }
    std::unique_ptr<guiding::MountSimulator> mount;
    std::unique_ptr<guiding::PtyMountPeer> peer;
};

TEST_F(ScriptMount, GotoLinesReachTheMountAndThePortClosesWithTheScript) {
    ASSERT_TRUE(startMount({})) << peer->lastError();
    run("opencommport:2\n"
        "goto:12 34.5 N54 32\n"
        "gotohpp:12 34 56 S65 43 21\n"
        "gotoaltaz:+12 34 355 32\n");
    EXPECT_EQ(view.guideSettings.guideComPort, 1);
    EXPECT_EQ(view.scopePort, nullptr);  // the script opened it, so its end closed it
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back(), "Script ended.\nThe com port has been closed.");
    EXPECT_EQ(host.messages.size(), 1u) << host.messages.front();
    peer->withMount([](guiding::MountSimulator& m) {
        EXPECT_EQ(m.slews(), 3);
        EXPECT_EQ(m.targetRa(),
                  "+12\xdf"
                  "34");  // the alt-az target came last
        EXPECT_EQ(m.targetDec(),
                  "355\xdf"
                  "32");
        const auto& sent = m.commands();
        EXPECT_EQ(sent.empty() ? std::string() : sent.front(),
                  guiding::encodeMountBytes({0x06}));  // the alignment query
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
    ASSERT_GE(host.messages.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(host.messages.begin(),
                                       host.messages.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(view.scopePort, nullptr);
}

}  // namespace
}  // namespace nj::test
