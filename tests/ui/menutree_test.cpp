// The menu table of the main window, without a window.
#include <gtest/gtest.h>

#include <set>

#include "app/view/menutree.h"
#include "app/view/nightjarview.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

// Checks the menu and toolbar tables as plain data against the commands that a newly made view
// registers. The helpers walk the menu tree recursively and gather texts or pointers to entries;
// the tests then compare these with fixed lists or with the registry. A command's key is the link
// between the two sides: it must lead to the same text in both, and each registered key must turn
// up in a table. The gathered pointers lead into the table, so it has to outlive them.
std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : entries)
        if (entry.kind != MenuEntry::Kind::separator) texts.push_back(entry.text);
    return texts;
}

// Searches the direct children only and compares the whole text, & marks included. The result
// points into the menu passed in, or is null if nothing matches, so callers check it before going
// deeper.
const MenuEntry* child(const MenuEntry& menu, const std::string& text) {
    for (const MenuEntry& entry : menu.children)
        if (entry.text == text) return &entry;
    return nullptr;
}

// The commands of a view as it starts.
struct StartedView {
    // Declared before the view, which is built with a reference to it; members are destroyed in
    // reverse order, so the host also outlives the view.
    test::TestHost host;
    CNightjarView view{host};
    const common::CommandRegistry& commands() const { return view.commands(); }
};

// Items whose key has a registered command (registered) or has none yet.
void collectBound(const std::vector<MenuEntry>& entries, const common::CommandRegistry& commands,
                  bool registered, std::vector<const MenuEntry*>& out) {
    for (const MenuEntry& entry : entries) {
        // Entries without a key, such as separators, fall out in both modes, so the two modes
        // together cover exactly the entries that have a key.
        if (!entry.command.empty() && commands.has(entry.command) == registered)
            out.push_back(&entry);
        // Goes into the children whether or not the entry itself was taken, so nested menus are
        // searched to any depth.
        collectBound(entry.children, commands, registered, out);
    }
}

TEST(MenuTree, TopLevelMenusInOrder) {
    const std::vector<std::string> expected{
        "&File",    "&View",  "&Driver", "&Capture",  "Dar&k", "F&lat",   "&Video",  "&Tools",
        "&Guiding", "D&rift", "Ca&mera", "E&xternal", "FT&P",  "&Script", "C&ursor", "&Help"};
    EXPECT_EQ(titles(mainMenu()), expected);
    for (const MenuEntry& top : mainMenu()) EXPECT_EQ(top.kind, MenuEntry::Kind::submenu);
}

TEST(MenuTree, MenusHoldTheirItemsInOrder) {
    // Menus are picked by position in the order checked above: 2 is Driver, 7 is Tools and 13 is
    // Script.
    const auto& menu = mainMenu();
    EXPECT_EQ(
        titles(menu[0].children),
        (std::vector<std::string>{"&Load configuration", "Save &configuration", "Load &FITS image",
                                  "Save FI&TS file", "&Save as 16-bit file", "Save as &BMP",
                                  "Save as &JPEG", "Select camera type", "E&xit"}));
    EXPECT_EQ(titles(menu[1].children),
              (std::vector<std::string>{"&Toolbar", "&Status Bar", "Video &Overlay",
                                        "Video &Preview", "Video preview &rate", "&Contrast adjust",
                                        "Nightvision", "Auto centre"}));
    EXPECT_EQ(titles(menu[3].children),
              (std::vector<std::string>{"Set&up", "&Start", "&AVI", "Record video...", "Stop video",
                                        "&Header"}));
    EXPECT_EQ(titles(menu[15].children),
              (std::vector<std::string>{"&Help Topics", "&About Nightjar..."}));

    const MenuEntry* vfw = child(menu[2], "VfW devices");
    ASSERT_NE(vfw, nullptr);
    // These are the table's own texts; the window replaces them with driver names where there are
    // any.
    EXPECT_EQ(titles(vfw->children),
              (std::vector<std::string>{"Connect &0", "Connect &1", "Connect &2", "Connect &3",
                                        "Connect &4"}));
    const MenuEntry* wdm = child(menu[2], "WDM devices");
    ASSERT_NE(wdm, nullptr);
    EXPECT_EQ(wdm->children.size(), 8u);

    const MenuEntry* combine = child(menu[7], "&Combine FITS images");
    ASSERT_NE(combine, nullptr);
    const MenuEntry* logSum = child(*combine, "&Log exposures sum");
    ASSERT_NE(logSum, nullptr);
    EXPECT_EQ(titles(logSum->children).size(), 5u);
    const MenuEntry* avi = child(menu[7], "Process &AVI file");
    ASSERT_NE(avi, nullptr);
    EXPECT_EQ(titles(avi->children).back(), "Find &sharpest");
    const MenuEntry* shell = child(menu[13], "Shell");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(titles(shell->children),
              (std::vector<std::string>{"Setup", "Enable", "Disable", "Test"}));
}

// A command bound to an item whose text is not the command's own would run
// something other than what the menu says.
TEST(MenuTree, BoundItemsCarryTheirCommandsText) {
    const StartedView started;
    std::vector<const MenuEntry*> bound;
    collectBound(mainMenu(), started.commands(), true, bound);
    // With nothing bound, the loop below would pass without comparing a single text.
    ASSERT_FALSE(bound.empty());
    for (const MenuEntry* entry : bound)
        EXPECT_EQ(entry->text, started.commands().text(entry->command)) << entry->text;
}

// Each command of the view is reachable from the menu or the toolbar.
TEST(MenuTree, EveryViewCommandIsReachable) {
    const StartedView started;
    std::set<std::string> reachable;
    std::vector<const MenuEntry*> bound;
    collectBound(mainMenu(), started.commands(), true, bound);
    for (const MenuEntry* entry : bound) reachable.insert(entry->command);
    // Some commands may have only a button, so the toolbar's keys count as well; separators and
    // buttons without a key are left out.
    for (const ToolbarEntry& entry : mainToolbar())
        if (!entry.command.empty()) reachable.insert(entry.command);
    const std::vector<std::string> keys = started.commands().keys();
    ASSERT_FALSE(keys.empty());
    for (const std::string& key : keys)
        EXPECT_TRUE(reachable.count(key)) << "no menu item for " << started.commands().text(key);
}

// The items that are there but not built yet: their keys are fixed now, so
// building one only registers its command. Shrinks as subsystems arrive.
TEST(MenuTree, ItemsNotBuiltYet) {
    const StartedView started;
    std::vector<const MenuEntry*> unbuilt;
    collectBound(mainMenu(), started.commands(), false, unbuilt);
    std::set<std::string> keys;
    for (const MenuEntry* entry : unbuilt) keys.insert(entry->command);
    // The set drops repeated keys, so three entries with two different keys would give 2 against 3
    // and fail.
    EXPECT_EQ(keys.size(), unbuilt.size()) << "two items share a key";
    // Stays empty as long as each menu key has its command; an item added without one shows up by
    // its key in the failed comparison.
    const std::set<std::string> expected;  // every item is built
    EXPECT_EQ(keys, expected);
    for (const ToolbarEntry& entry : mainToolbar()) {
        if (!entry.command.empty()) {
            EXPECT_TRUE(started.commands().has(entry.command)) << entry.text;
        }
    }
}

TEST(MenuTree, ToolbarButtonsInOrder) {
    std::vector<std::string> tips;
    // A bar stands for a separator, so the grouping of the buttons is checked along with their
    // order.
    for (const ToolbarEntry& entry : mainToolbar())
        tips.push_back(entry.separator ? "|" : entry.text);
    EXPECT_EQ(tips, (std::vector<std::string>{"Set&up", "&Start", "Video &Preview", "|",
                                              "Set parallel port to default state", "Quick setup",
                                              "|", "&About Nightjar...", "Help"}));
    // Counting starts at 0 and includes the separator at 3, so 4 is the button right after it.
    EXPECT_EQ(mainToolbar()[4].toolTip, "Setup port");
    EXPECT_EQ(mainToolbar()[4].command, ports::setupPortKey);
}

TEST(MenuTree, PlainTextDropsMnemonicMarks) {
    // A single & is dropped wherever it stands, while a double one stands for a real & and leaves
    // one behind.
    const std::pair<const char*, const char*> cases[] = {
        {"E&xit", "Exit"},
        {"&About Nightjar...", "About Nightjar..."},
        {"Nightvision", "Nightvision"},
        {"Save && quit", "Save & quit"},
        {"Mu&ltiple dark subtraction (scaled)", "Multiple dark subtraction (scaled)"},
    };
    for (const auto& [text, plain] : cases) EXPECT_EQ(plainMenuText(text), plain) << text;
}

}  // namespace
}  // namespace nj::app

namespace nj::app {
namespace {

// Keeps only real items: submenus and separators are passed over, but the children of each entry
// are still searched.
void collectItems(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::item) out.push_back(&entry);
        collectItems(entry.children, out);
    }
}

// The What's This texts come from the table: every item has one, and a
// toolbar button shares that of its menu item.
TEST(MenuTree, EveryItemAndButtonExplainsItself) {
    std::vector<const MenuEntry*> items;
    collectItems(mainMenu(), items);
    for (const MenuEntry* item : items) EXPECT_GE(item->help.size(), 15u) << item->text;
    for (const ToolbarEntry& button : mainToolbar()) {
        if (button.separator) continue;
        EXPECT_GE(toolbarHelp(button).size(), 15u) << button.toolTip;
        // The button's key may be missing or belong to no menu item; testing for an empty result
        // first keeps front() from being called on an empty list.
        if (!button.command.empty() && !findMenuItems(button.command).empty()) {
            EXPECT_EQ(toolbarHelp(button), findMenuItems(button.command).front()->help);
        }
    }
}

}  // namespace
}  // namespace nj::app
