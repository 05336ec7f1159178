// When the Driver and Video menu items are enabled and checked, and what
// they read, for each kind of connected source.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/sourcecommands.h"
#include "tests/sources/sourcecommandstest.h"

namespace nj::sources {
namespace {

// One row of the table: a state, a menu item and what the item must show. The state is held by
// reference, so it has to outlive the row.
struct RuleCase {
    const char* name;
    const SourceState& state;
    SourceCommand command;
    int index;
    bool enabled;
    bool checked;
    // The ampersand in a text marks the menu's shortcut letter and is part of the comparison.
    const char* text;
};

// A state whose slot holds a source of the kind given (none: empty).
SourceState with(std::optional<common::SourceKind> connected,
                 std::initializer_list<std::pair<int SourceState::*, int>> fields,
                 SourceCapabilities caps = allDialogs()) {
    // Static because the source that records into it leaves this function inside the returned
    // state; a local list would be gone by then. The states share it, and no test here reads it.
    static std::vector<std::string> calls;
    SourceState s;
    if (connected) {
        auto held = std::make_unique<ScriptedSource>(calls, FrameSize{640, 480}, caps, true);
        // One scripted class plays each kind of driver; the kind set here is what tells them
        // apart.
        held->sourceKind = *connected;
        s.source = std::move(held);
    }
    // Two drivers are counted, so slots 2 to 4 exist but have nothing to connect.
    s.vfwDriverCount = 2;
    s.vfwDriverNames = {"Cam A", "Sky simulator", "", "", ""};
    // Device numbers count from 1, so this is the name shown for connectWdm with index 1. VfW
    // indices count from 0.
    s.wdmDeviceNames[0] = "WDM cam";
    s.vfwCaps = caps;
    // Applied last, so a field named by the caller wins over the values set above.
    for (auto [field, value] : fields) s.*field = value;
    return s;
}

// One slot holds the source, so a connected one disables the VfW, WDM and Twain connect items, its
// own included: with driver 1 connected its item is checked but disabled. The Artemis item
// differs, staying enabled while checked.
TEST(SourceCommandRules, MenuEnablingKeepsTheSourcesApart) {
    using S = SourceState;
    using C = SourceCommand;
    using K = common::SourceKind;
    const SourceState none = with({}, {});
    // Live video mode 1 is preview; the state below uses mode 2, overlay.
    const SourceState vfw1 = with(K::vfw, {{&S::vfwDriverIndex, 1}, {&S::liveVideoMode, 1}});
    const SourceState vfwOverlay = with(K::vfw, {{&S::vfwDriverIndex, 0}, {&S::liveVideoMode, 2}});
    // Empty capabilities: the source, format and display dialogs and the overlay are disabled, yet
    // compression stays enabled for a connected VfW driver.
    const SourceState vfwBare = with(K::vfw, {{&S::vfwDriverIndex, 0}}, {});
    // This state has all dialogs in its capabilities too, and still the display item stays
    // disabled: that one depends on the kind of source.
    const SourceState wdm = with(K::wdm, {});
    const SourceState twain = with(K::twain, {});
    const SourceState artemis = with(K::artemis, {});
    // Items without a name fall back to a text of their own: VfW slot 2, with two drivers counted,
    // reads "Connect &2", and WDM device 2 reads "n/a". Commands that stand for a single item pass
    // index 0.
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
    // The checks do not stop the loop, so one run reports every wrong row by its name.
    for (const RuleCase& c : cases) {
        const SourceCommandState s = sourceCommandState(c.state, c.command, c.index);
        EXPECT_EQ(s.enabled, c.enabled) << c.name;
        EXPECT_EQ(s.checked, c.checked) << c.name;
        EXPECT_EQ(s.text, c.text) << c.name;
    }
}

// Names are cut to 20 characters: the first one has 30 and ends after "long". Slots past the end
// of the list stay empty.
TEST(SourceCommandRules, DriverNamesComeFromTheList) {
    SourceState s;
    fillVfwDriverNames(
        s, {{"A camera with a long long name", "/dev/video0", false}, {"Sky simulator", "", true}});
    EXPECT_EQ(s.vfwDriverCount, 2);
    EXPECT_EQ(s.vfwDriverNames[0], "A camera with a long");
    EXPECT_EQ(s.vfwDriverNames[1], "Sky simulator");
    EXPECT_EQ(s.vfwDriverNames[2], "");
}

}  // namespace
}  // namespace nj::sources
