/*
 * Builds the menu bar and the toolbar as plain values and answers look-ups on them. Small helpers
 * turn texts, command keys and shell commands into entries, which the two builders nest or line
 * up; mainMenu and mainToolbar run their builder once, at first use, and then hand out the same
 * table. An entry is tied to its action either by a command key or by a ShellCommand, so there are
 * two depth-first searches, one for each. toolbarHelp uses both, which lets a button borrow the
 * help of the menu item with the same action.
 */
#include "app/view/menutree.h"

#include "calibration/analysiscommands.h"
#include "calibration/darkcommands.h"
#include "calibration/fieldmatchcommands.h"
#include "calibration/flatcommands.h"
#include "calibration/pixelfiltercommands.h"
#include "capture/capturecommands.h"
#include "guiding/guidingcommands.h"
#include "ports/longexposurecommands.h"
#include "remote/remotecommands.h"
#include "scripting/scriptcommands.h"
#include "sources/cameratype.h"
#include "sources/sourcecommands.h"
#include "stacking/avicommands.h"
#include "stacking/logcommands.h"
#include "stacking/stackingcommands.h"

namespace nj::app {

namespace {

using Kind = MenuEntry::Kind;

// Keys come from the constants their commands are registered with; a
// literal here would compile with a typo, so it does not compile at all.
MenuEntry item(std::string text, const char* key, std::string help) = delete;
// Copies the key into a string the entry owns and leaves shell at none, so the entry is found by
// key. The deleted overload above is the closer match for a string literal, which stops the build
// instead of converting the literal to a CommandKey.
MenuEntry item(std::string text, CommandKey key, std::string help) {
    // The values follow the order in which MenuEntry declares its fields: kind, text, command,
    // shell, children, help. A field added in the middle would shift them, so the four helpers
    // here must change together with the struct.
    return MenuEntry{Kind::item, std::move(text), std::string(key), ShellCommand::none,
                     {},         std::move(help)};
}

// The command string stays empty, which keeps these items out of findMenuItems; findShellItem
// reaches them by their ShellCommand instead.
MenuEntry shell(std::string text, ShellCommand command, std::string help) {
    return MenuEntry{Kind::item, std::move(text), {}, command, {}, std::move(help)};
}

// With an empty command and its own kind, a separator is passed over by both searches.
MenuEntry separator() {
    return MenuEntry{Kind::separator, {}, {}, ShellCommand::none, {}, {}};
}

// Takes the children by value and moves them in, so a caller can pass a braced list or give up a
// vector it filled earlier. A submenu has no key, shell command or help of its own; its children
// carry them.
MenuEntry submenu(std::string text, std::vector<MenuEntry> children) {
    return MenuEntry{Kind::submenu,      std::move(text),     {},
                     ShellCommand::none, std::move(children), {}};
}

// Puts the whole tree together from the helpers. Order matters twice: the entries keep the order
// in which they are added here, and both searches return the earliest match first.
std::vector<MenuEntry> buildMainMenu() {
    // Each push_back below adds one top-level menu, so moving a block moves the menu.
    std::vector<MenuEntry> menu;
    // The marked letters are L, C, F, T, S, B, J and X, with no letter used twice in this menu; a
    // new item needs a free one. Exit is the only shell command here, the others go by key.
    menu.push_back(submenu(
        "&File",
        {
            item("&Load configuration", configLoadKey,
                 "Loads the settings kept in a configuration (.cfg) file."),
            item("Save &configuration", configSaveKey,
                 "Saves the current settings to a configuration (.cfg) file, to load again later."),
            separator(),
            item("Load &FITS image", fileLoadFitsKey,
                 "Loads a FITS image (or the three files of a colour set) into the image window."),
            item("Save FI&TS file", fileSaveFitsKey, "Saves the image shown as a FITS file."),
            item("&Save as 16-bit file", fileSave16Key,
                 "Saves the image as a 16-bit FITS file, saturating or scaling values that do not "
                 "fit."),
            separator(),
            item("Save as &BMP", fileSaveBmpKey,
                 "Saves the image as shown (with its contrast) as a BMP picture."),
            item("Save as &JPEG", fileSaveJpegKey,
                 "Saves the image as shown (with its contrast) as a JPEG picture."),
            separator(),
            item("Select camera type", sources::selectCameraTypeKey,
                 "Chooses the kind of camera in use; the Driver and Camera menus show what that "
                 "camera needs."),
            separator(),
            shell("E&xit", ShellCommand::exit, "Saves the settings and ends Nightjar."),
        }));
    // Mixes window commands, bound by ShellCommand, with view commands, bound by key. The help of
    // Video Preview is also what toolbarHelp returns for the toolbar button with the same key, so
    // a change of the wording shows in both places.
    menu.push_back(submenu(
        "&View",
        {
            shell("&Toolbar", ShellCommand::toolbar, "Shows or hides the toolbar."),
            shell("&Status Bar", ShellCommand::statusBar,
                  "Shows or hides the status bar with the pixel readout."),
            separator(),
            item("Video &Overlay", sources::videoOverlayKey,
                 "Shows the camera's live picture at the left of the window through the driver's "
                 "overlay."),
            item("Video &Preview", sources::videoPreviewKey,
                 "Shows the camera's live picture at the left of the window, frame by frame."),
            item("Video preview &rate", sources::videoPreviewRateKey,
                 "Sets the time between live preview frames."),
            separator(),
            item("&Contrast adjust", contrastAdjustKey,
                 "Sets the pixel values shown as black and as white, or lets them be chosen again "
                 "automatically."),
            separator(),
            shell("Nightvision", ShellCommand::nightVision,
                  "Turns the window red and dim to keep your eyes adapted to the dark; kept "
                  "between runs."),
            shell("Auto centre", ShellCommand::autoCentre,
                  "Centres the window on the screen whenever it is fitted to a new image."),
        }));

    // The device items are made in loops before the Driver menu, because their vectors are moved
    // into it below.
    std::vector<MenuEntry> vfw;
    // The number shown is also the index into connectVfwKeys: five items, "Connect &0" to "Connect
    // &4", with the digit as the mnemonic. The array must hold at least five keys.
    for (int n = 0; n <= 4; ++n)
        vfw.push_back(item("Connect &" + std::to_string(n), sources::connectVfwKeys[n],
                           "Connects this video device; its name shows here when it is present."));
    std::vector<MenuEntry> wdm;
    // These items count from 1 while the key array counts from 0, hence n - 1: "Connect 1" takes
    // connectWdmKeys[0] and "Connect 8" takes connectWdmKeys[7]. Using n itself would bind each
    // item to its neighbour's key and read a ninth element at the end.
    for (int n = 1; n <= 8; ++n)
        wdm.push_back(item("Connect " + std::to_string(n), sources::connectWdmKeys[n - 1],
                           "Connects this video device (GStreamer); \"n/a\" when there is none."));
    // The two device lists are given up to their submenus here, so vfw and wdm must not be read
    // after this statement.
    menu.push_back(submenu(
        "&Driver",
        {
            submenu("VfW devices", std::move(vfw)),
            submenu("WDM devices", std::move(wdm)),
            item("Twain devices", sources::connectTwainKey,
                 "Connects a still-image source (a scanner or a camera reached through SANE)."),
            item("Artemis", sources::connectArtemisKey,
                 "Connects the cooled CCD camera through its camera library."),
            item("INDI &camera...", sources::indiCameraKey,
                 "Chooses the INDI server and its camera, kept for later, and connects it."),
            separator(),
            item("&Disconnect", sources::disconnectKey, "Disconnects the camera in use."),
        }));
    // Setup and Start share their keys with toolbar buttons, which take their help from here.
    // Start, AVI and Record video are separate commands with keys of their own, and Stop video has
    // one too, so recording is ended by another command than the one that began it.
    menu.push_back(submenu(
        "&Capture",
        {
            item("Set&up", captureSetupKey,
                 "Sets frames per image, number of images, exposure, file names and the saving "
                 "options of a capture."),
            item("&Start", capture::captureStartKey,
                 "Starts capturing images as the capture setup says; Escape stops it."),
            item("&AVI", capture::captureAviKey, "Records the camera's video to an AVI file."),
            item("Record video...", capture::recordVideoKey,
                 "Records the camera's video at its own frame rate into a SER or AVI file, with "
                 "frame times and full bit depth; Escape or Stop video ends it."),
            item("Stop video", capture::stopVideoKey, "Ends the video recording that runs."),
            separator(),
            item("&Header", fitsHeaderKey,
                 "Sets four FITS header cards of your own (observer, telescope ...) written into "
                 "every FITS file."),
        }));
    // K is the marked letter, since D belongs to Driver. Display-only subtraction and subtraction
    // for saving are two commands with two keys, as are the plain and the scaled series; their
    // texts differ little, so check the key when editing one of them.
    menu.push_back(submenu(
        "Dar&k",
        {
            item("&Current image as darkframe", calibration::darkFromImageKey,
                 "Keeps the image shown as the dark frame."),
            item("&Use darkframe from file", calibration::darkFromFileKey,
                 "Loads a FITS file as the dark frame."),
            separator(),
            item("Auto-subtract for &display only", calibration::darkForDisplayKey,
                 "Subtracts the dark frame from the image shown, for display only."),
            item(
                "&Auto-subtract for saving and display", calibration::darkForSavingKey,
                "Subtracts the dark frame from every captured image before it is shown and saved."),
            separator(),
            item("&Scale current darkframe", calibration::darkScaleKey,
                 "Multiplies the dark frame by a factor."),
            item("&Offset current darkframe", calibration::darkOffsetKey,
                 "Adds an offset to every pixel of the dark frame."),
            separator(),
            item("&Multiple dark subtraction", calibration::darkMultipleKey,
                 "Subtracts the dark frame from a series of FITS files and saves the results."),
            item("Mu&ltiple dark subtraction (scaled)", calibration::darkMultipleScaledKey,
                 "Subtracts the dark frame, scaled to each file's exposure, from a series of FITS "
                 "files."),
        }));
    // Has the same outline as the dark menu: first where the frame comes from, then its use during
    // capture, and after the separator the work on files.
    menu.push_back(
        submenu("F&lat",
                {
                    item("&Current image as flat field", calibration::flatFromImageKey,
                         "Keeps the image shown as the flat field."),
                    item("&Use flat field from file", calibration::flatFromFileKey,
                         "Loads a FITS file as the flat field."),
                    item("&Apply flat field on capture", calibration::flatOnCaptureKey,
                         "Divides every captured image by the flat field."),
                    separator(),
                    item("&Batch process images with flat field", calibration::flatBatchKey,
                         "Divides a series of FITS files by the flat field and saves the results."),
                }));
    // These four items are bound to keys from sources, like the live picture items of the View
    // menu, which are other commands with similar texts.
    menu.push_back(submenu(
        "&Video",
        {
            item("Video &Source", sources::videoSourceKey,
                 "Chooses the camera's input and its controls (brightness, gain, exposure ...)."),
            item("Video &Format", sources::videoFormatKey,
                 "Chooses the camera's frame size and pixel format."),
            item("Video &Display", sources::videoDisplayKey,
                 "Sets how the camera's live picture is shown."),
            item("Video &Compression", sources::videoCompressionKey,
                 "Chooses the compression of recorded video."),
        }));
    // The deepest branch of the tree: Tools, Combine FITS images, Log exposures sum and then its
    // items make four levels, so code that walks the menu has to recurse. Texts repeat between the
    // branches, for instance "&Manual sum" stands for manualSumKey under Combine and for
    // aviManualSumKey under Process AVI file. Only the key tells such items apart, so never look
    // an item up by its text.
    menu.push_back(submenu(
        "&Tools",
        {
            submenu(
                "&Combine FITS images",
                {
                    item("&Manual sum", stacking::manualSumKey,
                         "Adds a series of FITS files after you click the same star in each of "
                         "them."),
                    item("&Auto sum", stacking::autoSumKey,
                         "Adds a series of FITS files, each moved to match an area you choose in "
                         "the middle file."),
                    item("&Selective auto sum", stacking::selectiveAutoSumKey,
                         "As Auto sum, but you accept (F8) or skip (F9) each image."),
                    item("&Fixed sum", stacking::fixedSumKey,
                         "Adds a series of FITS files without moving them."),
                    item("&Difference", stacking::differenceKey,
                         "Subtracts one FITS file from another, each scaled by a factor you give."),
                    separator(),
                    submenu("&Log exposures sum",
                            {
                                item("&Fixed sum - log", stacking::fixedSumLogKey,
                                     "Combines images of different exposures without moving them, "
                                     "keeping bright and faint detail."),
                                item("&Manual sum - log", stacking::manualSumLogKey,
                                     "Combines images of different exposures after you click the "
                                     "same star in each."),
                                item("&Auto sum - log", stacking::autoSumLogKey,
                                     "Combines images of different exposures, each moved to match "
                                     "an area you choose."),
                                item("&Selective auto sum - log", stacking::selectiveAutoSumLogKey,
                                     "As Auto sum - log, but you accept or skip each image."),
                                separator(),
                                item("Set&up log exposure sum", stacking::logSumSetupKey,
                                     "Sets the histogram percentiles at which the exposures of a "
                                     "log sum take over from each other."),
                            }),
                    separator(),
                    item("&Options", stacking::alignmentOptionsKey,
                         "Sets the search range and area of automatic alignment and the cursor of "
                         "manual alignment."),
                }),
            submenu("&Batch process FITS images",
                    {
                        item("&Find sharpest", stacking::fitsFindSharpestKey,
                             "Finds the sharpest images of a series of FITS files and saves them."),
                        separator(),
                        item("&Noise filter", calibration::noiseFilterKey,
                             "Runs the noise filter over a series of FITS files."),
                        item("&Cold pixels", calibration::coldPixelsKey,
                             "Replaces cold (dead) pixels in a series of FITS files."),
                        item("Cold pixel &setup", calibration::coldPixelSetupKey,
                             "Sets how cold pixels are found and what replaces them."),
                    }),
            submenu(
                "Process &AVI file",
                {
                    item("&Manual sum", stacking::aviManualSumKey,
                         "Adds the frames of an AVI file after you click the same star in each."),
                    item("&Auto sum", stacking::aviAutoSumKey,
                         "Adds the frames of an AVI file, each moved to match an area you choose "
                         "in the first."),
                    item("Se&lective auto sum", stacking::aviSelectiveAutoSumKey,
                         "As Auto sum, but you accept (F8) or skip (F9) each frame."),
                    item("&Fixed sum", stacking::aviFixedSumKey,
                         "Adds the frames of an AVI file without moving them."),
                    item("&Drift sum", stacking::aviDriftSumKey,
                         "Adds the frames of an AVI file moved along the drift between the first "
                         "and the last frame."),
                    item("Find &peak", stacking::aviFindPeakKey,
                         "Finds the brightest frame of an AVI file."),
                    item("Dark su&btraction", stacking::aviDarkSubtractionKey,
                         "Subtracts the dark frame from every frame of an AVI file into a new "
                         "file."),
                    separator(),
                    item("Find &sharpest", stacking::aviFindSharpestKey,
                         "Finds the sharpest frames of an AVI file and saves them as FITS files or "
                         "a new AVI file."),
                }),
            separator(),
            item("Analyse &image", calibration::analyseImageKey,
                 "Measures the image: its histogram and the star in an area you choose."),
            submenu(
                "Match odd/even",
                {
                    item("Match using CS method", calibration::matchCsKey,
                         "Evens out the odd and even fields of an interlaced image (CS method)."),
                    item("Match using BMES method", calibration::matchBmesKey,
                         "Evens out the odd and even fields of an interlaced image (BMES method)."),
                    item("Match using CS then BMES method", calibration::matchCsThenBmesKey,
                         "Evens out the odd and even fields with the CS method, then the BMES "
                         "method."),
                }),
            submenu("&Find stars",
                    {
                        item("Find 16 stars", calibration::find16StarsKey,
                             "Marks the 16 brightest stars of the image."),
                        item("Find 'n' stars", calibration::findNStarsKey,
                             "Marks as many of the brightest stars as you ask for."),
                        item("Find 16 stars (windowed)", calibration::find16StarsWindowedKey,
                             "Marks the 16 brightest stars inside an area you choose."),
                        item("Find 'n' stars (windowed)", calibration::findNStarsWindowedKey,
                             "Marks the brightest stars inside an area you choose."),
                    }),
        }));
    // Manual centring stands behind the separator because it moves the mount by hand, while the
    // two items before it set up and run automatic guiding.
    menu.push_back(submenu(
        "&Guiding",
        {
            item("&Setup guiding", guiding::guideSetupKey,
                 "Sets the guide port, the mount's command set and the guiding parameters."),
            item("&Autoguide", guiding::autoguideKey,
                 "Guides the mount on a star you choose while images are captured."),
            separator(),
            item("&Manual centring", guiding::manualCentringKey,
                 "Opens the scope pad to move the mount by hand."),
        }));
    // Enabling and disabling are two items with a key each, not one item that toggles; the Camera
    // and FTP menus follow the same pattern.
    menu.push_back(submenu(
        "D&rift",
        {
            item("&Enable drift correction", stacking::driftEnableKey,
                 "Adds each frame of an image at an offset that cancels the mount's drift."),
            item("&Disable drift correction", stacking::driftDisableKey,
                 "Stops correcting the drift."),
            separator(),
            item("&Setup drift correction", stacking::driftSetupKey,
                 "Sets the drift rates, or measures them from two images of the same star."),
        }));
    // M is the marked letter, as C already belongs to Capture.
    menu.push_back(submenu(
        "Ca&mera",
        {
            item("&Enable long exposure control", ports::longExposureEnableKey,
                 "Controls long exposures of a modified webcam through the camera control port."),
            item("&Disable long exposure control", ports::longExposureDisableKey,
                 "Stops controlling long exposures."),
            separator(),
            item("&Setup camera for long exposure", ports::longExposureSetupKey,
                 "Sets the port and the line patterns that control long exposures."),
        }));
    // Unlike the menus with an Enable and a Disable item, this one has a single Enabled item whose
    // one key switches both ways.
    menu.push_back(
        submenu("E&xternal",
                {
                    item("Select &port", remote::externalSelectPortKey,
                         "Chooses the external port that is switched while images are captured."),
                    item("Enabled", remote::externalEnabledKey,
                         "Switches the external port during captures on or off."),
                }));
    // Its three keys come from remote, as do those of the External menu and part of the Script
    // menu.
    menu.push_back(submenu(
        "FT&P", {
                    item("&Enable FTP transfer", remote::ftpEnableKey,
                         "Uploads each saved image to the FTP server."),
                    item("&Disable FTP transfer", remote::ftpDisableKey, "Stops uploading images."),
                    separator(),
                    item("&Setup FTP transfer", remote::ftpSetupKey,
                         "Sets the FTP server, login, folder and what is uploaded."),
                }));
    // The "Shell" submenu is about an operating system command run after each saved image and has
    // nothing to do with ShellCommand. Its items are ordinary keyed items, so findMenuItems finds
    // them and findShellItem does not.
    menu.push_back(submenu(
        "&Script",
        {
            item("Run script", scripting::runScriptKey, "Runs a script file."),
            item("Default script", scripting::defaultScriptKey, "Runs the default script."),
            separator(),
            item("External control", remote::externalControlKey,
                 "Lets other programs control the capture through the clipboard."),
            submenu(
                "Shell",
                {
                    item("Setup", remote::shellSetupKey,
                         "Sets the command run after each saved image."),
                    item("Enable", remote::shellEnableKey,
                         "Runs the shell command after each saved image."),
                    item("Disable", remote::shellDisableKey, "Stops running the shell command."),
                    item("Test", remote::shellTestKey, "Runs the shell command once now."),
                }),
        }));
    // These keys belong to guiding, although the menu stands apart from the Guiding menu. Rotation
    // and Zoom both work through sideways mouse movement, so they are separate commands and not
    // one mode.
    menu.push_back(submenu(
        "C&ursor", {
                       item("&Enable", guiding::cursorEnableKey,
                            "Shows or hides the guide cursor over the image and the live video."),
                       item("&Position", guiding::cursorPositionKey,
                            "Places the guide cursor where you click."),
                       item("&Rotation", guiding::cursorRotationKey,
                            "Turns the guide cursor as you move the mouse sideways."),
                       item("&Zoom", guiding::cursorZoomKey,
                            "Sizes the guide cursor as you move the mouse sideways."),
                   }));
    // Both items are shell commands. The About button of the toolbar has the same ShellCommand and
    // therefore shows the help text written here.
    menu.push_back(submenu(
        "&Help",
        {
            shell("&Help Topics", ShellCommand::helpTopics, "Opens the manual."),
            separator(),
            shell("&About Nightjar...", ShellCommand::about, "Shows the version of Nightjar."),
        }));
    return menu;
}

// help: the button's What's This text when no menu item has its command.
ToolbarEntry button(std::string text, std::string toolTip, std::string icon, const char* key,
                    std::string help = {}) = delete;
// A keyed button: separator is false and shell stays none. Leave help out when a menu item has the
// same key, because toolbarHelp would prefer the item's text and the one given here would never be
// seen.
ToolbarEntry button(std::string text, std::string toolTip, std::string icon, CommandKey key,
                    std::string help = {}) {
    // Positional like the menu helpers, in the order separator, text, toolTip, icon, command,
    // shell, help. Four of these are strings in a row, so two swapped ones would still compile.
    return {false,           std::move(text),  std::move(toolTip),
            std::move(icon), std::string(key), ShellCommand::none,
            std::move(help)};
}

// The empty command string sends toolbarHelp to the search by ShellCommand.
ToolbarEntry shellButton(std::string text, std::string toolTip, std::string icon,
                         ShellCommand command, std::string help = {}) {
    return {false, std::move(text), std::move(toolTip), std::move(icon),
            {},    command,         std::move(help)};
}

// Only the separator flag is set; the strings are empty and shell is none.
ToolbarEntry buttonSeparator() {
    return {true, {}, {}, {}, {}, ShellCommand::none, {}};
}

// Buttons given a help text here are those whose action has no menu item: setupPortKey,
// quickSetupKey and ShellCommand::contextHelp do not occur in buildMainMenu. The other four,
// Setup, Start, Video Preview and About, take their text from the menu. When one of the first
// three gets a menu item, that item's help replaces the text given here.
std::vector<ToolbarEntry> buildToolbar() {
    return {
        button("Set&up", "Capture setup", "setup", captureSetupKey),
        button("&Start", "Start capture", "start", capture::captureStartKey),
        button("Video &Preview", "Video preview", "preview", sources::videoPreviewKey),
        buttonSeparator(),
        button("Set parallel port to default state", "Setup port", "port", ports::setupPortKey,
               "Sets the camera control port to its resting state."),
        button("Quick setup", "Quick setup", "quick", quickSetupKey,
               "Changes the most used capture settings quickly."),
        buttonSeparator(),
        shellButton("&About Nightjar...", "About Nightjar", "about", ShellCommand::about),
        shellButton("Help", "Context help", "contexthelp", ShellCommand::contextHelp,
                    "Click this, then any button, menu item or the image to see what it does."),
    };
}

// Walks the tree with each parent before its children and appends to the caller's vector, so one
// list gathers the matches of all levels in menu order. It stores the addresses of the entries
// themselves, which hold only as long as the tree is neither changed nor destroyed.
void collect(const std::vector<MenuEntry>& entries, CommandKey key,
             std::vector<const MenuEntry*>& found) {
    for (const MenuEntry& entry : entries) {
        // Separators, submenus and shell items have an empty command; without the first test an
        // empty key would match them all.
        if (!entry.command.empty() && entry.command == key) found.push_back(&entry);
        // Needs no check of the kind: entries without children give an empty loop, and that ends
        // the recursion.
        collect(entry.children, key, found);
    }
}

}  // namespace

// The local static is built by the first call, and the language makes that happen once even if
// several threads arrive together. Being const and living until the program ends, the tree keeps
// pointers into it valid, which findMenuItems and findShellItem depend on.
const std::vector<MenuEntry>& mainMenu() {
    static const std::vector<MenuEntry> menu = buildMainMenu();
    return menu;
}

// Built on first use and shared afterwards, in the same way as the menu.
const std::vector<ToolbarEntry>& mainToolbar() {
    static const std::vector<ToolbarEntry> bar = buildToolbar();
    return bar;
}

// Returns an empty vector for a key that no item has, and several pointers if a command stands in
// more than one place. The pointers lead into the shared menu, so callers neither own nor delete
// them.
std::vector<const MenuEntry*> findMenuItems(CommandKey key) {
    std::vector<const MenuEntry*> found;
    collect(mainMenu(), key, found);
    return found;
}

namespace {

// Stops at the first match in depth-first order, unlike collect, which goes on to find them all.
// The result points into the entries passed in, or is null if no item carries the command.
const MenuEntry* findShellItem(const std::vector<MenuEntry>& entries, ShellCommand command) {
    for (const MenuEntry& entry : entries) {
        // The kind has to be tested as well, since separators and submenus also hold a shell
        // value, namely none.
        if (entry.kind == MenuEntry::Kind::item && entry.shell == command) return &entry;
        // A match in a lower level is passed straight up, so the entries after it are not visited.
        if (const MenuEntry* found = findShellItem(entry.children, command)) return found;
    }
    // Reached by each level that has no match; the caller above then goes on with its next entry.
    return nullptr;
}

}  // namespace

// A button with a key is looked up by key only, and its shell field is not consulted. For "&Start"
// the key leads to the item in the Capture menu, whose help is returned; the quick setup button
// finds no item and falls through to its own text at the end.
std::string toolbarHelp(const ToolbarEntry& entry) {
    if (!entry.command.empty()) {
        const std::vector<const MenuEntry*> items = findMenuItems(entry.command);
        // If several items share the command, the first in menu order provides the text.
        if (!items.empty()) return items.front()->help;
    } else if (const MenuEntry* item = findShellItem(mainMenu(), entry.shell)) {
        // The About button ends here with the text of the Help menu's item. The context help
        // button has no item, so the search gives null and its own text is used.
        return item->help;
    }
    // May be empty, when neither the menu nor the button provides a text.
    return entry.help;
}

// Copies the text character by character and skips each mark, so "Dar&k" gives "Dark" and an empty
// text stays empty.
std::string plainMenuText(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The step over the mark makes the next line copy the following character without testing
        // it: in "R&&D" the second '&' is copied and the result is "R&D". The bound check leaves a
        // lone '&' at the very end in place, where a skip would read past the last character.
        if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" keeps one '&'
        plain += text[i];
    }
    return plain;
}

}  // namespace nj::app
