#include "sources/sourcecommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/cameratype.h"
#include "sources/previewratedialog.h"
#include "sources/twainsource.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

// A source (VfW kind unless told) that records what is asked of it.
class ScriptedSource : public FrameSource {
  public:
    ScriptedSource(std::vector<std::string>& calls, FrameSize size, SourceCapabilities caps,
                   bool connects)
        : calls_(calls), size_(size), caps_(caps), connects_(connects) {}

    FrameSize nextSize;  // taken by the format dialog when set
    common::SourceKind sourceKind = common::SourceKind::vfw;

    common::SourceKind kind() const override { return sourceKind; }
    std::string name() const override { return "scripted"; }
    bool connect(int index) override {
        calls_.push_back("connect " + std::to_string(index));
        return connected_ = connects_;
    }
    void disconnect() override {
        calls_.push_back("disconnect");
        connected_ = false;
    }
    bool isConnected() const override { return connected_; }
    SourceCapabilities capabilities() const override { return caps_; }
    FrameSize frameSize() const override { return size_; }
    bool grab() override { return false; }
    bool copyFrameToClipboard() override { return false; }
    bool saveFrameToFile(const std::string&) override { return false; }
    bool startRecording(const RecordingRequest&) override { return false; }
    bool continueRecording() override { return false; }
    bool finishRecording() override { return false; }
    bool recording() const override { return false; }
    void setLiveVideo(LiveVideoMode mode) override {
        calls_.push_back("live " + std::to_string(static_cast<int>(mode)));
    }
    void setPreviewInterval(int ms) override { calls_.push_back("interval " + std::to_string(ms)); }
    bool showSourceDialog() override { return dialog("source"); }
    bool showFormatDialog() override {
        if (nextSize.width) size_ = nextSize;
        return dialog("format");
    }
    bool showDisplayDialog() override { return dialog("display"); }
    bool showCompressionDialog() override { return dialog("compression"); }

  private:
    bool dialog(const char* which) {
        calls_.push_back(std::string("dialog ") + which);
        return true;
    }
    std::vector<std::string>& calls_;
    FrameSize size_;
    SourceCapabilities caps_;
    bool connects_;
    bool connected_ = false;
};

SourceCapabilities allDialogs() {
    SourceCapabilities caps;
    caps.hasOverlay = caps.hasSourceDialog = caps.hasFormatDialog = caps.hasDisplayDialog = true;
    return caps;
}

class SourceCommandsTest : public testing::Test {
  protected:
    SourceCommandsTest() {
        state.vfwDriverCount = 3;
        state.vfwDriverNames = {"Cam A", "Cam B", "Sky simulator", "", ""};
    }

    SourceContext context() {
        SourceContext c{
            host, host, host, width, height, [this](int n) -> std::unique_ptr<FrameSource> {
                created.push_back(n);
                if (n < 0 || n >= state.vfwDriverCount) return nullptr;
                auto s = std::make_unique<ScriptedSource>(calls, size, caps, connects);
                scripted = s.get();
                return s;
            }};
        return c;
    }

    // A connected source of the given kind in the slot of s.
    void holdSource(SourceState& s, common::SourceKind kind) {
        auto held = std::make_unique<ScriptedSource>(calls, size, caps, true);
        held->sourceKind = kind;
        held->connect(0);
        s.source = std::move(held);
    }

    // createWdm makes WDM-kind scripted sources.
    SourceContext wdmContext() {
        SourceContext c = context();
        c.createWdm = [this](int n) -> std::unique_ptr<FrameSource> {
            wdmCreated.push_back(n);
            auto s = std::make_unique<ScriptedSource>(calls, size, caps, connects);
            s->sourceKind = common::SourceKind::wdm;
            return s;
        };
        return c;
    }

    SourceCommandResult connect(int n) {
        SourceContext c = context();
        return connectVfwDriver(state, c, n);
    }

    test::TestHost host;
    SourceState state;
    std::unique_ptr<FrameSource>& source = state.source;
    int width = 1392;
    int height = 1040;
    std::vector<int> created;
    std::vector<int> wdmCreated;
    std::vector<std::string> calls;
    ScriptedSource* scripted = nullptr;
    FrameSize size{640, 480};
    SourceCapabilities caps = allDialogs();
    bool connects = true;
};

// ---------------------------------------------------------------- connect

TEST_F(SourceCommandsTest, ConnectLogsFirstThenTakesSizeAndStartsPreview) {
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
    EXPECT_EQ(calls, (std::vector<std::string>{"connect 1", "interval 100", "live 1"}));
    ASSERT_FALSE(host.windowFits.empty());
    EXPECT_EQ(host.windowFits.back(), (std::pair{640, 480}));
    EXPECT_EQ(source.get(), scripted);
}

TEST_F(SourceCommandsTest, ConnectFailureLeavesEverythingDisconnected) {
    connects = false;
    const SourceCommandResult r = connect(0);
    EXPECT_FALSE(r.connected);
    EXPECT_FALSE(r.frameSizeChanged);
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"VfW driver 0 connected"}));
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Sorry, the video capture device is not accessible"}));
    EXPECT_EQ(state.vfwConnected(), 0);
    EXPECT_EQ(state.vfwDriverIndex, -1);
    EXPECT_EQ(state.liveVideoMode, 0);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(width, 1392);
}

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
        int w = 320, h = 240;
        SourceContext ctx{caseHost,
                          caseHost,
                          caseHost,
                          w,
                          h,
                          [&](int) {
                              return std::make_unique<ScriptedSource>(calls, c.size, caps, true); }};
        const SourceCommandResult r = connectVfwDriver(s, ctx, 0);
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

TEST_F(SourceCommandsTest, ConnectIsIgnoredWhileASourceIsConnected) {
    for (common::SourceKind kind :
         {common::SourceKind::vfw, common::SourceKind::wdm, common::SourceKind::twain}) {
        SourceState s;
        s.vfwDriverCount = 3;
        holdSource(s, kind);
        SourceContext c = context();
        EXPECT_FALSE(connectVfwDriver(s, c, 0).connected);
    }
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(host.logLines.empty());
}

// ------------------------------------------------------------- disconnect

TEST_F(SourceCommandsTest, DisconnectStopsOverlayBeforeReleasingAndRemembersTheDriver) {
    connect(2);
    SourceContext c = context();
    videoOverlayCommand(state, c);
    ASSERT_EQ(state.liveVideoMode, 2);
    calls.clear();
    disconnectSources(state, c);
    EXPECT_EQ(calls, (std::vector<std::string>{"live 0", "disconnect"}));
    EXPECT_EQ(state.vfwConnected(), 0);
    EXPECT_EQ(state.lastDriver, 2);
    EXPECT_EQ(state.vfwDriverIndex, -1);
    EXPECT_EQ(state.liveVideoMode, 0);
    EXPECT_EQ(source, nullptr);
}

TEST_F(SourceCommandsTest, DisconnectRecordsEachKindInOrder) {
    struct Case {
        common::SourceKind kind;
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
    EXPECT_EQ(state.lastDriver, 7);
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"VfW driver 1 connected", "Artemis driver disconnected"}));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"connect 1", "disconnect", "interval 250", "live 1"}));
    EXPECT_FALSE(sourceCommandState(state, SourceCommand::artemis).checked);

    SourceContext c = context();
    disconnectSources(state, c);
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
        SourceContext ctx{caseHost, caseHost, caseHost, w, h, context().createVfw};
        EXPECT_EQ(reconnectLastDriver(s, ctx).connected, k.connected) << k.lastDriver;
        EXPECT_EQ(s.vfwConnected(), k.connected ? 1 : 0);
        if (k.connected) {
            EXPECT_EQ(s.vfwDriverIndex, k.lastDriver);
        }
        EXPECT_EQ(caseHost.messages, k.messages) << k.lastDriver;
        if (k.lastDriver == 105) {
            EXPECT_EQ(s.wdmDeviceNumber, 5);
        }
    }
}

TEST_F(SourceCommandsTest, ReconnectUsesTheWdmDeviceAndLeavesAConnectedSource) {
    SourceContext c = wdmContext();
    fillWdmDeviceNames(state, {"W1", "W2", "W3", "W4"});
    state.lastDriver = 104;
    EXPECT_TRUE(reconnectLastDriver(state, c).connected);
    EXPECT_EQ(wdmCreated, std::vector<int>{4});
    EXPECT_EQ(state.wdmConnected(), 1);
    EXPECT_EQ(state.wdmRunning(), 2);
    EXPECT_TRUE(host.logged("WDM driver 4 connected"));

    state.lastDriver = 1;
    EXPECT_FALSE(reconnectLastDriver(state, c).connected) << "WDM is connected";
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(created.empty());

    disconnectSources(state, c);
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
        connects = k.connects;
        SourceContext ctx{caseHost, caseHost, caseHost, w, h, {}};
        ctx.createWdm = wdmContext().createWdm;
        const bool connected = connectWdmDevice(s, ctx, k.n).connected;
        EXPECT_EQ(connected, k.message.empty());
        EXPECT_EQ(s.wdmConnected(), connected ? 1 : 0);
        EXPECT_EQ(s.source != nullptr, connected);
        EXPECT_EQ(caseHost.logLines,
                  std::vector<std::string>{"WDM driver " + std::to_string(k.n) + " connected"});
        if (k.message.empty()) {
            EXPECT_TRUE(caseHost.messages.empty());
            EXPECT_EQ(w, 640);
        } else {
            ASSERT_EQ(caseHost.messages.size(), 1u);
            EXPECT_TRUE(caseHost.messages[0].starts_with(k.message)) << caseHost.messages[0];
        }
    }
}

TEST_F(SourceCommandsTest, ScriptConnectDisconnectsFirstAndCountsFromOne) {
    connect(0);
    SourceContext c = context();
    EXPECT_TRUE(connectDriverScript(state, c, 2).connected);
    EXPECT_EQ(state.lastDriver, 0);
    EXPECT_EQ(state.vfwDriverIndex, 1);
}

// ---------------------------------------------------------- video & view

TEST_F(SourceCommandsTest, VideoMenuCommandsShowTheDialogsAndLog) {
    connect(0);
    calls.clear();
    SourceContext c = context();
    videoSourceCommand(state, c);
    videoDisplayCommand(state, c);
    videoCompressionCommand(state, c);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"dialog source", "dialog display", "dialog compression"}));
    EXPECT_EQ(std::vector<std::string>(host.logLines.begin() + 1, host.logLines.end()),
              (std::vector<std::string>{"Video source adjusted", "Video display adjusted",
                                        "Video compression adjusted"}));
}

TEST_F(SourceCommandsTest, VideoFormatTakesTheNewSizeOrRefusesIt) {
    connect(0);
    SourceContext c = context();
    scripted->nextSize = {800, 600};
    const int redraws = static_cast<int>(host.redraws.size());
    EXPECT_TRUE(videoFormatCommand(state, c).frameSizeChanged);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(static_cast<int>(host.redraws.size()), redraws + 1);
    EXPECT_EQ(host.logLines.back(), "Video format adjusted");

    scripted->nextSize = {1600, 1200};
    EXPECT_FALSE(videoFormatCommand(state, c).frameSizeChanged);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(host.messages.back(), "Use Options..Video Format to reduce the image size");
    EXPECT_EQ(host.logLines.back(), "Video format adjusted");
}

TEST_F(SourceCommandsTest, OverlayAndPreviewToggle) {
    connect(0);
    SourceContext c = context();
    calls.clear();
    videoPreviewCommand(state, c);
    EXPECT_EQ(state.liveVideoMode, 0);
    videoPreviewCommand(state, c);
    EXPECT_EQ(state.liveVideoMode, 1);
    videoOverlayCommand(state, c);
    EXPECT_EQ(state.liveVideoMode, 2);
    videoOverlayCommand(state, c);
    EXPECT_EQ(state.liveVideoMode, 0);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"live 0", "interval 250", "live 1", "live 2", "live 0"}));
    EXPECT_EQ(std::vector<std::string>(host.logLines.begin() + 1, host.logLines.end()),
              (std::vector<std::string>{"Video preview disabled", "Video preview enabled",
                                        "Video overlay enabled", "Video overlay disabled"}));

    SourceState twain;
    holdSource(twain, common::SourceKind::twain);
    twain.liveVideoMode = 1;
    bool visited = false;
    c.twainPreview = [&] { visited = true; };
    videoPreviewCommand(twain, c);
    EXPECT_TRUE(visited);
    EXPECT_EQ(twain.liveVideoMode, 0);
    EXPECT_EQ(host.logLines.back(), "Twain preview visited");
}

TEST_F(SourceCommandsTest, PreviewRateRestartsARunningPreviewAtTheNewInterval) {
    struct Case {
        int liveVideoMode;
        int answer;  // what the user typed; the dialog holds 25..1000
        int stored;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, 40, 40, {"live 0", "interval 40", "live 1"}},
        {0, 500, 500, {"interval 500"}},  // preview off: it stays off
        {2, 5, 25, {"interval 25"}},      // overlay is left running
        {1, 5000, 1000, {"live 0", "interval 1000", "live 1"}},
    };
    connect(0);
    for (const Case& t : cases) {
        state.liveVideoMode = t.liveVideoMode;
        calls.clear();
        host.answerDialog<PreviewRateDialog>([&](PreviewRateDialog& d) {
            EXPECT_EQ(d.intervalMs, state.previewIntervalMs);
            d.intervalMs = t.answer;
            return true;
        });
        SourceContext c = context();
        videoPreviewRateCommand(state, c);
        EXPECT_EQ(state.previewIntervalMs, t.stored);
        EXPECT_EQ(calls, t.calls);
    }

    calls.clear();
    host.answerDialog<PreviewRateDialog>([](PreviewRateDialog& d) {
        d.intervalMs = 100;
        return false;  // Cancel
    });
    SourceContext c = context();
    videoPreviewRateCommand(state, c);
    EXPECT_EQ(state.previewIntervalMs, 1000);
    EXPECT_TRUE(calls.empty());

    SourceState none;
    videoPreviewRateCommand(none, c);  // no dialog without a connected driver
    EXPECT_FALSE(sourceCommandState(none, SourceCommand::videoPreviewRate).enabled);
    EXPECT_TRUE(sourceCommandState(state, SourceCommand::videoPreviewRate).enabled);
}

TEST_F(SourceCommandsTest, DriverWithoutOverlayOrDialogsIgnoresThoseCommands) {
    caps = {};
    connect(0);
    SourceContext c = context();
    calls.clear();
    videoOverlayCommand(state, c);
    videoDisplayCommand(state, c);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(state.liveVideoMode, 1);
    videoSourceCommand(state, c);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(host.logLines.back(), "Video source adjusted");
}

// ------------------------------------------------------------ update rules

struct RuleCase {
    const char* name;
    const SourceState& state;
    SourceCommand command;
    int index;
    bool enabled;
    bool checked;
    const char* text;
};

// A state whose slot holds a source of the kind given (none: empty).
SourceState with(std::optional<common::SourceKind> connected,
                 std::initializer_list<std::pair<int SourceState::*, int>> fields,
                 SourceCapabilities caps = allDialogs()) {
    static std::vector<std::string> calls;
    SourceState s;
    if (connected) {
        auto held = std::make_unique<ScriptedSource>(calls, FrameSize{640, 480}, caps, true);
        held->sourceKind = *connected;
        s.source = std::move(held);
    }
    s.vfwDriverCount = 2;
    s.vfwDriverNames = {"Cam A", "Sky simulator", "", "", ""};
    s.wdmDeviceNames[0] = "WDM cam";
    s.vfwCaps = caps;
    for (auto [field, value] : fields) s.*field = value;
    return s;
}

TEST(SourceCommandRules, MenuEnablingKeepsTheSourcesApart) {
    using S = SourceState;
    using C = SourceCommand;
    using K = common::SourceKind;
    const SourceState none = with({}, {});
    const SourceState vfw1 = with(K::vfw, {{&S::vfwDriverIndex, 1}, {&S::liveVideoMode, 1}});
    const SourceState vfwOverlay = with(K::vfw, {{&S::vfwDriverIndex, 0}, {&S::liveVideoMode, 2}});
    const SourceState vfwBare = with(K::vfw, {{&S::vfwDriverIndex, 0}}, {});
    const SourceState wdm = with(K::wdm, {});
    const SourceState twain = with(K::twain, {});
    const SourceState artemis = with(K::artemis, {});
    const std::vector<RuleCase> cases{
        {"vfw 0 free", none, C::connectVfw, 0, true, false, "Cam A"},
        {"vfw 2 beyond count", none, C::connectVfw, 2, false, false, "Connect &2"},
        {"vfw 4 beyond count", none, C::connectVfw, 4, false, false, "Connect &4"},
        {"vfw checked", vfw1, C::connectVfw, 1, false, true, "Sky simulator"},
        {"vfw other", vfw1, C::connectVfw, 0, false, false, "Cam A"},
        {"vfw under wdm", wdm, C::connectVfw, 0, false, false, "Cam A"},
        {"vfw under twain", twain, C::connectVfw, 0, false, false, "Cam A"},
        {"wdm free", none, C::connectWdm, 1, true, false, "WDM cam"},
        {"wdm missing", none, C::connectWdm, 2, false, false, "n/a"},
        {"wdm running", wdm, C::connectWdm, 1, false, false, "WDM cam"},
        {"wdm under vfw", vfw1, C::connectWdm, 1, false, false, "WDM cam"},
        {"twain free", none, C::twainDevices, 0, true, false, "Twain devices"},
        {"twain under vfw", vfw1, C::twainDevices, 0, false, false, "Twain devices"},
        {"twain under twain", twain, C::twainDevices, 0, false, false, "Twain devices"},
        {"artemis", none, C::artemis, 0, true, false, "Artemis"},
        {"artemis checked", artemis, C::artemis, 0, true, true, "Artemis"},
        {"disconnect nothing", none, C::disconnect, 0, false, false, "&Disconnect"},
        {"disconnect artemis", artemis, C::disconnect, 0, true, false, "&Disconnect"},
        {"disconnect twain", twain, C::disconnect, 0, true, false, "&Disconnect"},
        {"source vfw", vfw1, C::videoSource, 0, true, false, "Video &Source"},
        {"source bare vfw", vfwBare, C::videoSource, 0, false, false, "Video &Source"},
        {"source wdm", wdm, C::videoSource, 0, true, false, "Video &Source"},
        {"format bare vfw", vfwBare, C::videoFormat, 0, false, false, "Video &Format"},
        {"format wdm", wdm, C::videoFormat, 0, true, false, "Video &Format"},
        {"display vfw", vfw1, C::videoDisplay, 0, true, false, "Video &Display"},
        {"display wdm", wdm, C::videoDisplay, 0, false, false, "Video &Display"},
        {"compression bare vfw", vfwBare, C::videoCompression, 0, true, false,
         "Video &Compression"},
        {"compression none", none, C::videoCompression, 0, false, false, "Video &Compression"},
        {"overlay on", vfwOverlay, C::videoOverlay, 0, true, true, "Video &Overlay"},
        {"overlay bare", vfwBare, C::videoOverlay, 0, false, false, "Video &Overlay"},
        {"preview on", vfw1, C::videoPreview, 0, true, true, "Video &Preview"},
        {"preview overlay", vfwOverlay, C::videoPreview, 0, true, false, "Video &Preview"},
        {"preview twain", twain, C::videoPreview, 0, true, false, "Video &Preview"},
        {"preview none", none, C::videoPreview, 0, false, false, "Video &Preview"},
    };
    for (const RuleCase& c : cases) {
        const SourceCommandState s = sourceCommandState(c.state, c.command, c.index);
        EXPECT_EQ(s.enabled, c.enabled) << c.name;
        EXPECT_EQ(s.checked, c.checked) << c.name;
        EXPECT_EQ(s.text, c.text) << c.name;
    }
}

TEST(SourceCommandRules, DriverNamesComeFromTheList) {
    SourceState s;
    fillVfwDriverNames(
        s, {{"A camera with a long long name", "/dev/video0", false}, {"Sky simulator", "", true}});
    EXPECT_EQ(s.vfwDriverCount, 2);
    EXPECT_EQ(s.vfwDriverNames[0], "A camera with a long");
    EXPECT_EQ(s.vfwDriverNames[1], "Sky simulator");
    EXPECT_EQ(s.vfwDriverNames[2], "");
}

// ------------------------------------------------------------- camera type

TEST(CameraType, SelectAdjustsAndLogsEvenWhenCancelled) {
    struct Case {
        int before;
        bool ok;
        int chosen;
        int after;
        bool adjusted;
    };
    for (const Case& c : {Case{4, false, 1, 4, true}, Case{1, true, 4, 4, true},
                          Case{4, true, 2, 2, false}, Case{-1, false, 3, -1, false}}) {
        test::TestHost host;
        common::LongExposureSettings le;
        int type = c.before;
        int shown = -2;
        host.answerDialog<CameraTypeDialog>([&](CameraTypeDialog& d) {
            shown = d.cameraType;
            d.cameraType = c.chosen;
            return c.ok;
        });
        selectCameraType(host, host, type, le);
        EXPECT_EQ(shown, c.before);
        EXPECT_EQ(type, c.after);
        EXPECT_EQ(le.quiescentState, c.adjusted ? 55 : 7);
        EXPECT_EQ(le.disabledState, c.adjusted ? 55 : 15);
        EXPECT_EQ(host.logLines,
                  (std::vector<std::string>{"Camera selected -1/" + std::to_string(c.after)}));
    }
}

TEST(CameraType, AskedAtStartOnlyWhenNeverChosen) {
    test::TestHost host;
    common::LongExposureSettings le;
    int type = 2;
    EXPECT_FALSE(askCameraTypeAtStart(host, type, le));
    EXPECT_TRUE(host.dialogCaptions.empty());

    type = -1;
    host.answerDialog<CameraTypeDialog>([](CameraTypeDialog&) { return false; });
    EXPECT_FALSE(askCameraTypeAtStart(host, type, le));
    EXPECT_EQ(type, -1);

    host.answerDialog<CameraTypeDialog>([](CameraTypeDialog& d) {
        d.cameraType = 4;
        return true;
    });
    EXPECT_TRUE(askCameraTypeAtStart(host, type, le));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(le.quiescentState, 55);
    EXPECT_EQ(CameraTypeDialog::labels[4], "1004 JG USB modification / SAC8");
}

TEST(CameraType, StartupPruning) {
    struct Case {
        int type;
        bool vfw, artemis, cameraMenu;
    };
    for (const Case& c :
         {Case{-1, true, true, true}, Case{0, true, false, false}, Case{1, true, false, true},
          Case{2, true, false, false}, Case{3, true, false, true}, Case{4, true, false, true},
          Case{5, false, true, false}}) {
        const StartupMenuPruning p = startupMenuPruning(c.type);
        EXPECT_EQ(p.keepVfwDevices, c.vfw) << c.type;
        EXPECT_EQ(p.keepWdmDevices, c.vfw) << c.type;
        EXPECT_EQ(p.keepTwainDevices, c.vfw) << c.type;
        EXPECT_EQ(p.keepArtemis, c.artemis) << c.type;
        EXPECT_TRUE(p.keepDisconnect);
        EXPECT_EQ(p.keepCameraMenu, c.cameraMenu) << c.type;
        EXPECT_EQ(p.switchOffLongExposure, !c.cameraMenu) << c.type;
    }
}

TEST(CameraType, TheSimulatorConnectsAtStartOnlyWhereTheDriverMenuOffersIt) {
    struct Case {
        int cameraType;
        int driverCount;
        bool connects;
    };
    for (const Case& c : {Case{-1, 1, true}, Case{0, 1, true}, Case{3, 1, true}, Case{4, 1, true},
                          Case{5, 1, false}, Case{1, 2, false}, Case{0, 0, false}})
        EXPECT_EQ(connectSimulatorAtStart(c.cameraType, c.driverCount), c.connects)
            << "camera type " << c.cameraType << ", " << c.driverCount << " drivers";
}

}  // namespace
}  // namespace nj::sources
