#pragma once
// The menu bar and toolbar of the main window as data, so that the window
// builds them from a table and tests can check them without a window.
#include <string>
#include <vector>

#include "app/view/commands.h"

namespace nj::app {

// Commands that belong to the window itself rather than to the view.
enum class ShellCommand {
    none,
    exit,
    toolbar,
    statusBar,
    nightVision,
    autoCentre,
    helpTopics,
    about,
    contextHelp,
};

struct MenuEntry {
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    std::string text;  // with '&' before the mnemonic letter
    // The command's key for items that are not shell commands. An item whose
    // key nobody registered is not built yet; the window shows it disabled.
    std::string command;
    ShellCommand shell = ShellCommand::none;
    std::vector<MenuEntry> children;  // only for submenus
    std::string help;                 // the What's This text of an item
};

struct ToolbarEntry {
    bool separator = false;
    std::string text;  // the command's menu text
    std::string toolTip;
    std::string icon;     // a short icon name the window maps to a picture
    std::string command;  // a command key, empty for shell commands and separators
    ShellCommand shell = ShellCommand::none;
    std::string help;  // only for a button no menu item shares its command with
};

// The top-level menus in order, each a submenu entry.
const std::vector<MenuEntry>& mainMenu();
const std::vector<ToolbarEntry>& mainToolbar();

// Every item of the tree bound to this command (depth first).
std::vector<const MenuEntry*> findMenuItems(CommandKey key);
// The What's This text of a toolbar button: that of the menu item with the
// same command, else its own.
std::string toolbarHelp(const ToolbarEntry& entry);
// The menu text without the '&' marks ("E&xit" -> "Exit").
std::string plainMenuText(const std::string& text);

}  // namespace nj::app
