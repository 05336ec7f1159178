// The Video menu's commands on the connected source: its dialogs, the
// format and its frame size, overlay and preview, the preview rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/previewratedialog.h"
#include "sources/sourcecommands.h"
#include "tests/sources/sourcecommandstest.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

// The connection itself leaves one line in the log, so the comparison starts at the second entry.
// The driver's call list is cleared after connecting for the same reason: what it holds then comes
// from the three commands alone, in menu order.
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
    // Counted beforehand because connecting may already have asked for redraws; the accepted
    // format must add exactly one.
    const int redraws = static_cast<int>(host.redraws.size());
    EXPECT_TRUE(videoFormatCommand(state, c).frameSizeChanged);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(static_cast<int>(host.redraws.size()), redraws + 1);
    EXPECT_EQ(host.logLines.back(), "Video format adjusted");

    // This size is refused: the width stays 800 and frameSizeChanged is false, so a caller must
    // not resize anything. The user gets a message, and the log still ends with the line for the
    // format dialog.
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
    // Connecting leaves the preview on (mode 1), so the first toggle turns it off. Turning it on
    // again sends the interval before the live mode. Overlay takes over from preview directly, 1
    // to 2 with no "live 0" between, and switching it off ends in mode 0 rather than back in
    // preview.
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

    // A Twain source has no driver preview to toggle. The command runs the twainPreview callback
    // instead and leaves the mode at 0, even though it stood at 1 before.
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
    // One dialog visit: the live mode it starts from, the answer, the interval kept after limiting
    // to 25..1000, and the driver calls expected.
    struct Case {
        int liveVideoMode;
        int answer;  // what the user typed; the dialog holds 25..1000
        int stored;
        std::vector<std::string> calls;
    };
    // The order of the rows matters. Each dialog must open with the interval the row before
    // stored, and the Cancel check further down relies on the last row leaving 1000.
    const Case cases[] = {
        {1, 40, 40, {"live 0", "interval 40", "live 1"}},
        {0, 500, 500, {"interval 500"}},  // preview off: it stays off
        {2, 5, 25, {"interval 25"}},      // overlay is left running
        {1, 5000, 1000, {"live 0", "interval 1000", "live 1"}},
    };
    connect(0);
    for (const Case& t : cases) {
        // The mode is set directly in the state, not through a command, so the driver sees no call
        // for it and the list holds only what the rate command sends.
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
    // The answer 100 lies within the range, so only the Cancel can be what keeps the interval at
    // 1000.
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
    // The abilities must be emptied before connecting, so that the driver has none of them from
    // the start.
    caps = {};
    connect(0);
    SourceContext c = context();
    calls.clear();
    videoOverlayCommand(state, c);
    videoDisplayCommand(state, c);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(state.liveVideoMode, 1);
    // Unlike overlay and display, the source command's log line is checked here: it is written
    // although no dialog was opened.
    videoSourceCommand(state, c);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(host.logLines.back(), "Video source adjusted");
}

}  // namespace
}  // namespace nj::sources
