// The Driver menu's commands: connecting each kind of source, the one
// source slot, disconnecting in order and connecting the last driver again.
#include "sources/sourcecommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/twainsource.h"
#include "tests/sources/sourcecommandstest.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

// ---------------------------------------------------------------- connect

TEST_F(SourceCommandsTest, ConnectLogsFirstThenTakesSizeAndStartsPreview) {
    // Differs from the 250 ms other tests see by default, so "interval 100" below must have come
    // from the state.
    state.previewIntervalMs = 100;
    const SourceCommandResult r = connect(1);
    EXPECT_TRUE(r.connected);
    EXPECT_TRUE(r.frameSizeChanged);
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"VfW driver 1 connected"}));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(state.vfwConnected(), 1);
    EXPECT_EQ(state.vfwDriverIndex, 1);
    EXPECT_EQ(state.liveVideoMode, 1);
    EXPECT_TRUE(state.vfwCaps.hasOverlay);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // The interval reaches the driver before live video starts, so the preview runs at the right
    // rate from its first frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"connect 1", "interval 100", "live 1"}));
    ASSERT_FALSE(host.windowFits.empty());
    EXPECT_EQ(host.windowFits.back(), (std::pair{640, 480}));
    // The slot holds the very object the factory made.
    EXPECT_EQ(source.get(), scripted);
}

TEST_F(SourceCommandsTest, ConnectFailureLeavesEverythingDisconnected) {
    // Makes the scripted source refuse to connect.
    connects = false;
    const SourceCommandResult r = connect(0);
    EXPECT_FALSE(r.connected);
    EXPECT_FALSE(r.frameSizeChanged);
    // The line says "connected" although the connection fails: it is written before the outcome is
    // known, so it records an attempt.
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"VfW driver 0 connected"}));
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Sorry, the video capture device is not accessible"}));
    EXPECT_EQ(state.vfwConnected(), 0);
    EXPECT_EQ(state.vfwDriverIndex, -1);
    EXPECT_EQ(state.liveVideoMode, 0);
    EXPECT_EQ(source, nullptr);
    // The size from before the attempt is kept.
    EXPECT_EQ(width, 1392);
}

// The largest size taken has 1392 x 1040 = 1447680 pixels. The same size on its side is taken too,
// so width and height have no fixed limits of 1392 and 1040; one more column is refused, and so is
// a width of zero.
TEST_F(SourceCommandsTest, FrameSizeLimit) {
    struct Case {
        FrameSize size;
        bool taken;
    };
    for (const Case& c : {Case{{1392, 1040}, true}, Case{{1393, 1040}, false},
                          Case{{1040, 1392}, true}, Case{{0, 480}, false}}) {
        test::TestHost caseHost;
        SourceState s;
        s.vfwDriverCount = 1;
        // Unlike any size in the table, so a size that was refused shows as unchanged.
        int w = 320, h = 240;
        // The context refers to w and h themselves, which is how the command hands back the new
        // size. One host fills all three of its host roles.
        SourceContext ctx{caseHost,
                          caseHost,
                          caseHost,
                          w,
                          h,
                          [&](int) {
                              return std::make_unique<ScriptedSource>(calls, c.size, caps, true); }};
        const SourceCommandResult r = connectVfwDriver(s, ctx, 0);
        // A refused size costs the new picture size and shows a message, but the driver stays
        // connected.
        EXPECT_TRUE(r.connected) << "the connection stays either way";
        EXPECT_EQ(r.frameSizeChanged, c.taken) << c.size.width;
        EXPECT_EQ(w, c.taken ? c.size.width : 320);
        EXPECT_EQ(h, c.taken ? c.size.height : 240);
        EXPECT_EQ(caseHost.messages.empty(), c.taken);
        if (!c.taken) {
            EXPECT_EQ(caseHost.messages[0], "Use Options..Video Format to reduce the image size");
        }
    }
}

// The cooled camera is left out of the list because it gives way to a VfW driver; a later test
// covers that.
TEST_F(SourceCommandsTest, ConnectIsIgnoredWhileASourceIsConnected) {
    for (common::SourceKind kind :
         {common::SourceKind::vfw, common::SourceKind::wdm, common::SourceKind::twain}) {
        SourceState s;
        s.vfwDriverCount = 3;
        holdSource(s, kind);
        SourceContext c = context();
        EXPECT_FALSE(connectVfwDriver(s, c, 0).connected);
    }
    // Nothing was created and nothing logged, so the refusal comes before the attempt is recorded.
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(host.logLines.empty());
}

// ------------------------------------------------------------- disconnect

TEST_F(SourceCommandsTest, DisconnectStopsOverlayBeforeReleasingAndRemembersTheDriver) {
    connect(2);
    SourceContext c = context();
    videoOverlayCommand(state, c);
    ASSERT_EQ(state.liveVideoMode, 2);
    // Drops the calls made while connecting, leaving those of the disconnect to compare.
    calls.clear();
    disconnectSources(state, c);
    // Live video stops while the driver is still there to be told; after the release it would be
    // too late.
    EXPECT_EQ(calls, (std::vector<std::string>{"live 0", "disconnect"}));
    EXPECT_EQ(state.vfwConnected(), 0);
    // The index must be saved before it is reset to -1, or the last driver would be lost.
    EXPECT_EQ(state.lastDriver, 2);
    EXPECT_EQ(state.vfwDriverIndex, -1);
    EXPECT_EQ(state.liveVideoMode, 0);
    EXPECT_EQ(source, nullptr);
}

// The last driver is one number for several kinds: WDM devices are stored as 100 plus their
// number, so device 3 gives 103, and Twain is 200. The cooled camera is not recorded, so the 7 set
// beforehand survives.
TEST_F(SourceCommandsTest, DisconnectRecordsEachKindInOrder) {
    struct Case {
        common::SourceKind kind;
        // Points to the state's own question for this kind, so one loop body can check all three.
        int (SourceState::*connected)() const;
        int lastDriver;
    };
    for (const Case& k : {Case{common::SourceKind::wdm, &SourceState::wdmConnected, 103},
                          Case{common::SourceKind::twain, &SourceState::twainConnected, 200},
                          Case{common::SourceKind::artemis, &SourceState::artemisConnected, 7}}) {
        SourceState s;
        s.wdmDeviceNumber = 3;
        s.lastDriver = 7;
        holdSource(s, k.kind);
        ASSERT_EQ((s.*k.connected)(), 1);
        SourceContext c = context();
        disconnectSources(s, c);
        EXPECT_EQ(s.lastDriver, k.lastDriver);
        EXPECT_EQ((s.*k.connected)(), 0);
        EXPECT_EQ(s.source, nullptr);
    }
    // The host is shared by the three rounds: WDM and Twain disconnect without a log line.
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"Artemis driver disconnected"}));
}

// The cooled camera may be connected when a VfW driver connects: the one
// source slot then takes the driver, and the camera is disconnected as by
// "Disconnect" (the driver stays).
TEST_F(SourceCommandsTest, AVfwDriverConnectingDisconnectsTheCooledCameraFirst) {
    holdSource(state, common::SourceKind::artemis);
    state.lastDriver = 7;
    calls.clear();
    EXPECT_TRUE(connect(1).connected);
    EXPECT_EQ(state.vfwConnected(), 1);
    EXPECT_EQ(state.artemisConnected(), 0);
    EXPECT_EQ(source.get(), scripted);
    // Still the value from before: the camera's disconnect does not count as a last driver.
    EXPECT_EQ(state.lastDriver, 7);
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"VfW driver 1 connected", "Artemis driver disconnected"}));
    // The new driver connects before the camera is released, and its interval and live mode follow
    // once the slot is free.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"connect 1", "disconnect", "interval 250", "live 1"}));
    EXPECT_FALSE(sourceCommandState(state, SourceCommand::artemis).checked);

    SourceContext c = context();
    disconnectSources(state, c);
    // Now a VfW driver was disconnected, so its index replaces the 7.
    EXPECT_EQ(state.lastDriver, 1);
    EXPECT_EQ(host.logLines.size(), 2u) << "the camera was disconnected once";
}

// -------------------------------------------------------------- reconnect

TEST_F(SourceCommandsTest, ReconnectLastDriver) {
    struct Case {
        int lastDriver;
        bool connected;
        std::vector<std::string> messages;
    };
    // A failed VfW or WDM attempt shows its own message and then "Connection failed". A cancelled
    // Twain choice shows just the second one.
    const std::vector<Case> cases{
        {1, true, {}},
        {-1, false, {"Sorry, the video capture device is not accessible", "Connection failed"}},
        // No WDM device is present.
        {105,
         false,
         {"No video capture device was detected.\n\nThis sample requires a video capture device, "
          "such as a USB WebCam,\nto be installed and working properly.  The sample will now "
          "close.",
          "Connection failed"}},
        {200, false, {"Connection failed"}},
    };
    for (const Case& k : cases) {
        test::TestHost caseHost;
        // The TWAIN source is chosen again; here the choice is cancelled.
        if (k.lastDriver == lastDriverTwain)
            caseHost.answerDialog<TwainSourceDialog>([](TwainSourceDialog&) { return false; });
        SourceState s;
        s.vfwDriverCount = state.vfwDriverCount;
        s.vfwDriverNames = state.vfwDriverNames;
        s.lastDriver = k.lastDriver;
        int w = 0, h = 0;
        // Gives a way to create VfW sources and none for WDM; the 105 case fails earlier, for want
        // of any device.
        SourceContext ctx{caseHost, caseHost, caseHost, w, h, context().createVfw};
        EXPECT_EQ(reconnectLastDriver(s, ctx).connected, k.connected) << k.lastDriver;
        EXPECT_EQ(s.vfwConnected(), k.connected ? 1 : 0);
        if (k.connected) {
            EXPECT_EQ(s.vfwDriverIndex, k.lastDriver);
        }
        EXPECT_EQ(caseHost.messages, k.messages) << k.lastDriver;
        // 105 is device 5, and the number is set in the state even though the connection failed.
        if (k.lastDriver == 105) {
            EXPECT_EQ(s.wdmDeviceNumber, 5);
        }
    }
}

TEST_F(SourceCommandsTest, ReconnectUsesTheWdmDeviceAndLeavesAConnectedSource) {
    SourceContext c = wdmContext();
    // Device numbers count from 1, so four names are needed for 104, device 4, to exist.
    fillWdmDeviceNames(state, {"W1", "W2", "W3", "W4"});
    state.lastDriver = 104;
    EXPECT_TRUE(reconnectLastDriver(state, c).connected);
    EXPECT_EQ(wdmCreated, std::vector<int>{4});
    EXPECT_EQ(state.wdmConnected(), 1);
    EXPECT_EQ(state.wdmRunning(), 2);
    EXPECT_TRUE(host.logged("WDM driver 4 connected"));

    // Asks for a VfW driver while WDM holds the slot: refused without a message, and no source is
    // created.
    state.lastDriver = 1;
    EXPECT_FALSE(reconnectLastDriver(state, c).connected) << "WDM is connected";
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(created.empty());

    disconnectSources(state, c);
    // The disconnect writes 104 over the 1 set above, taking the number from the device that was
    // running.
    EXPECT_EQ(state.lastDriver, 104);
    EXPECT_EQ(state.wdmConnected(), 0);
    EXPECT_FALSE(source);
}

TEST_F(SourceCommandsTest, WdmConnectFailuresAreReportedAndLoggedWithTheNumber) {
    struct Case {
        std::vector<std::string> names;
        int n;
        bool connects;
        std::string message;
    };
    // In order: no device at all, a number past the end, a number below 1, a device that refuses
    // to start, and success, marked by an empty message.
    const Case cases[] = {
        {{}, 1, true, "No video capture device was detected."},
        {{"W1", "W2"}, 3, true, "Unable to access video capture device!"},
        {{"W1", "W2"}, 0, true, "Unable to access video capture device!"},
        {{"W1", "W2"},
         2,
         false,
         "Couldn't render capture stream.  The device may already be in use."},
        {{"W1", "W2"}, 2, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        test::TestHost caseHost;
        SourceState s;
        fillWdmDeviceNames(s, k.names);
        int w = 0, h = 0;
        // Set anew each round, because the factory borrowed from wdmContext() belongs to the
        // fixture and follows its flag.
        connects = k.connects;
        SourceContext ctx{caseHost, caseHost, caseHost, w, h, {}};
        ctx.createWdm = wdmContext().createWdm;
        const bool connected = connectWdmDevice(s, ctx, k.n).connected;
        EXPECT_EQ(connected, k.message.empty());
        EXPECT_EQ(s.wdmConnected(), connected ? 1 : 0);
        EXPECT_EQ(s.source != nullptr, connected);
        // Logged in all five cases, failed ones included, with the number as it was asked for,
        // even 0.
        EXPECT_EQ(caseHost.logLines,
                  std::vector<std::string>{"WDM driver " + std::to_string(k.n) + " connected"});
        if (k.message.empty()) {
            EXPECT_TRUE(caseHost.messages.empty());
            EXPECT_EQ(w, 640);
        } else {
            ASSERT_EQ(caseHost.messages.size(), 1u);
            // Compares the beginning only, since the message for no device goes on with more text.
            EXPECT_TRUE(caseHost.messages[0].starts_with(k.message)) << caseHost.messages[0];
        }
    }
}

// Script driver numbers count from 1, so 2 means index 1. A connected driver would normally make
// the connect do nothing; lastDriver being 0 shows that driver 0 was released first.
TEST_F(SourceCommandsTest, ScriptConnectDisconnectsFirstAndCountsFromOne) {
    connect(0);
    SourceContext c = context();
    EXPECT_TRUE(connectDriverScript(state, c, 2).connected);
    EXPECT_EQ(state.lastDriver, 0);
    EXPECT_EQ(state.vfwDriverIndex, 1);
}

}  // namespace
}  // namespace nj::sources
