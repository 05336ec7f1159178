/*
 * Lets tests run source commands without a device. A test sets the fixture's members, asks it for
 * a context, and hands that with state to the code under test; the context's create callbacks then
 * build fake sources from those members. The fakes write connects, disconnects, dialogs and
 * live-video settings as short strings into the fixture's calls, so one list shows the order of
 * events even across several sources. Grabbing, saving and recording just answer false and leave
 * no entry.
 */
#pragma once
// What the source-command tests share: a source that records what is asked
// of it, and a fixture whose VfW slots make such sources.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sources/sourcecommands.h"
#include "tests/support/testhost.h"

namespace nj::sources {

// A source (VfW kind unless told) that records what is asked of it.
class ScriptedSource : public FrameSource {
  public:
    // calls is held by reference and belongs to the caller, so it has to outlive the use of the
    // source.
    ScriptedSource(std::vector<std::string>& calls, FrameSize size, SourceCapabilities caps,
                   bool connects)
        : calls_(calls), size_(size), caps_(caps), connects_(connects) {}

    FrameSize nextSize;  // taken by the format dialog when set
    common::SourceKind sourceKind = common::SourceKind::vfw;

    common::SourceKind kind() const override { return sourceKind; }
    std::string name() const override { return "scripted"; }
    // The attempt is logged before its outcome is set, so failed connects show up in calls too.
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
        // A width of 0 counts as not set and keeps the old size. A caller that reads frameSize()
        // after the dialog sees the new one.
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

inline SourceCapabilities allDialogs() {
    SourceCapabilities caps;
    caps.hasOverlay = caps.hasSourceDialog = caps.hasFormatDialog = caps.hasDisplayDialog = true;
    return caps;
}

class SourceCommandsTest : public testing::Test {
  protected:
    SourceCommandsTest() {
        // Three drivers in five name slots: indexes 0 to 2 can be created, while 3 and 4 get null
        // from the callback in context().
        state.vfwDriverCount = 3;
        state.vfwDriverNames = {"Cam A", "Cam B", "Sky simulator", "", ""};
    }

    SourceContext context() {
        SourceContext c{
            host, host, host, width, height, [this](int n) -> std::unique_ptr<FrameSource> {
                // Noted before the range check, so created also shows requests that got no source,
                // such as -1 or 3. The members used below are read when the callback runs, so a
                // test may still change them after calling context().
                created.push_back(n);
                if (n < 0 || n >= state.vfwDriverCount) return nullptr;
                auto s = std::make_unique<ScriptedSource>(calls, size, caps, connects);
                // The caller owns the source; scripted only looks at the latest one and dangles
                // once that source is destroyed.
                scripted = s.get();
                return s;
            }};
        return c;
    }

    // A connected source of the given kind in the slot of s.
    void holdSource(SourceState& s, common::SourceKind kind) {
        auto held = std::make_unique<ScriptedSource>(calls, size, caps, true);
        held->sourceKind = kind;
        // This leaves "connect 0" in calls, which a test comparing the whole list has to expect or
        // clear. scripted is not set here.
        held->connect(0);
        s.source = std::move(held);
    }

    // createWdm makes WDM-kind scripted sources.
    SourceContext wdmContext() {
        SourceContext c = context();
        c.createWdm = [this](int n) -> std::unique_ptr<FrameSource> {
            // There is no range check here, so any n gets a source. The separate list lets a test
            // tell which of the two callbacks was used.
            wdmCreated.push_back(n);
            auto s = std::make_unique<ScriptedSource>(calls, size, caps, connects);
            s->sourceKind = common::SourceKind::wdm;
            return s;
        };
        return c;
    }

    SourceCommandResult connect(int n) {
        // The context is new on each call but state stays, so a second connect meets whatever the
        // first one left there.
        SourceContext c = context();
        return connectVfwDriver(state, c, n);
    }

    test::TestHost host;
    SourceState state;
    // An alias, not a second owner: resetting it empties the slot in state.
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

}  // namespace nj::sources
