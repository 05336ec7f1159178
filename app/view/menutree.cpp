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
MenuEntry item(std::string text, const char* key) = delete;
MenuEntry item(std::string text, CommandKey key) {
    return MenuEntry{Kind::item, std::move(text), std::string(key), ShellCommand::none, {}};
}

MenuEntry shell(std::string text, ShellCommand command) {
    return MenuEntry{Kind::item, std::move(text), {}, command, {}};
}

MenuEntry separator() {
    return MenuEntry{Kind::separator, {}, {}, ShellCommand::none, {}};
}

MenuEntry submenu(std::string text, std::vector<MenuEntry> children) {
    return MenuEntry{Kind::submenu, std::move(text), {}, ShellCommand::none, std::move(children)};
}

std::vector<MenuEntry> buildMainMenu() {
    std::vector<MenuEntry> menu;
    menu.push_back(submenu("&File", {
                                        item("&Load configuration", configLoadKey),
                                        item("Save &configuration", configSaveKey),
                                        separator(),
                                        item("Load &FITS image", fileLoadFitsKey),
                                        item("Save FI&TS file", fileSaveFitsKey),
                                        item("&Save as 16-bit file", fileSave16Key),
                                        separator(),
                                        item("Save as &BMP", fileSaveBmpKey),
                                        item("Save as &JPEG", fileSaveJpegKey),
                                        separator(),
                                        item("Select camera type", sources::selectCameraTypeKey),
                                        separator(),
                                        shell("E&xit", ShellCommand::exit),
                                    }));
    menu.push_back(submenu("&View", {
                                        shell("&Toolbar", ShellCommand::toolbar),
                                        shell("&Status Bar", ShellCommand::statusBar),
                                        separator(),
                                        item("Video &Overlay", sources::videoOverlayKey),
                                        item("Video &Preview", sources::videoPreviewKey),
                                        item("Video preview &rate", sources::videoPreviewRateKey),
                                        separator(),
                                        item("&Contrast adjust", contrastAdjustKey),
                                        separator(),
                                        shell("Nightvision", ShellCommand::nightVision),
                                        shell("Auto centre", ShellCommand::autoCentre),
                                    }));

    std::vector<MenuEntry> vfw;
    for (int n = 0; n <= 4; ++n)
        vfw.push_back(item("Connect &" + std::to_string(n), sources::connectVfwKeys[n]));
    std::vector<MenuEntry> wdm;
    for (int n = 1; n <= 8; ++n)
        wdm.push_back(item("Connect " + std::to_string(n), sources::connectWdmKeys[n - 1]));
    menu.push_back(submenu("&Driver", {
                                          submenu("VfW devices", std::move(vfw)),
                                          submenu("WDM devices", std::move(wdm)),
                                          item("Twain devices", sources::connectTwainKey),
                                          item("Artemis", sources::connectArtemisKey),
                                          separator(),
                                          item("&Disconnect", sources::disconnectKey),
                                      }));
    menu.push_back(submenu("&Capture", {
                                           item("Set&up", captureSetupKey),
                                           item("&Start", capture::captureStartKey),
                                           item("&AVI", capture::captureAviKey),
                                           separator(),
                                           item("&Header", fitsHeaderKey),
                                       }));
    menu.push_back(
        submenu("Dar&k",
                {
                    item("&Current image as darkframe", calibration::darkFromImageKey),
                    item("&Use darkframe from file", calibration::darkFromFileKey),
                    separator(),
                    item("Auto-subtract for &display only", calibration::darkForDisplayKey),
                    item("&Auto-subtract for saving and display", calibration::darkForSavingKey),
                    separator(),
                    item("&Scale current darkframe", calibration::darkScaleKey),
                    item("&Offset current darkframe", calibration::darkOffsetKey),
                    separator(),
                    item("&Multiple dark subtraction", calibration::darkMultipleKey),
                    item("Mu&ltiple dark subtraction (scaled)", calibration::darkMultipleScaledKey),
                }));
    menu.push_back(submenu(
        "F&lat", {
                     item("&Current image as flat field", calibration::flatFromImageKey),
                     item("&Use flat field from file", calibration::flatFromFileKey),
                     item("&Apply flat field on capture", calibration::flatOnCaptureKey),
                     separator(),
                     item("&Batch process images with flat field", calibration::flatBatchKey),
                 }));
    menu.push_back(submenu("&Video", {
                                         item("Video &Source", sources::videoSourceKey),
                                         item("Video &Format", sources::videoFormatKey),
                                         item("Video &Display", sources::videoDisplayKey),
                                         item("Video &Compression", sources::videoCompressionKey),
                                     }));
    menu.push_back(submenu(
        "&Tools",
        {
            submenu(
                "&Combine FITS images",
                {
                    item("&Manual sum", stacking::manualSumKey),
                    item("&Auto sum", stacking::autoSumKey),
                    item("&Selective auto sum", stacking::selectiveAutoSumKey),
                    item("&Fixed sum", stacking::fixedSumKey),
                    item("&Difference", stacking::differenceKey),
                    separator(),
                    submenu("&Log exposures sum",
                            {
                                item("&Fixed sum - log", stacking::fixedSumLogKey),
                                item("&Manual sum - log", stacking::manualSumLogKey),
                                item("&Auto sum - log", stacking::autoSumLogKey),
                                item("&Selective auto sum - log", stacking::selectiveAutoSumLogKey),
                                separator(),
                                item("Set&up log exposure sum", stacking::logSumSetupKey),
                            }),
                    separator(),
                    item("&Options", stacking::alignmentOptionsKey),
                }),
            submenu("&Batch process FITS images",
                    {
                        item("&Find sharpest", stacking::fitsFindSharpestKey),
                        separator(),
                        item("&Noise filter", calibration::noiseFilterKey),
                        item("&Cold pixels", calibration::coldPixelsKey),
                        item("Cold pixel &setup", calibration::coldPixelSetupKey),
                    }),
            submenu("Process &AVI file",
                    {
                        item("&Manual sum", stacking::aviManualSumKey),
                        item("&Auto sum", stacking::aviAutoSumKey),
                        item("Se&lective auto sum", stacking::aviSelectiveAutoSumKey),
                        item("&Fixed sum", stacking::aviFixedSumKey),
                        item("&Drift sum", stacking::aviDriftSumKey),
                        item("Find &peak", stacking::aviFindPeakKey),
                        item("Dark su&btraction", stacking::aviDarkSubtractionKey),
                        separator(),
                        item("Find &sharpest", stacking::aviFindSharpestKey),
                    }),
            separator(),
            item("Analyse &image", calibration::analyseImageKey),
            submenu("Match odd/even",
                    {
                        item("Match using CS method", calibration::matchCsKey),
                        item("Match using BMES method", calibration::matchBmesKey),
                        item("Match using CS then BMES method", calibration::matchCsThenBmesKey),
                    }),
            submenu("&Find stars",
                    {
                        item("Find 16 stars", calibration::find16StarsKey),
                        item("Find 'n' stars", calibration::findNStarsKey),
                        item("Find 16 stars (windowed)", calibration::find16StarsWindowedKey),
                        item("Find 'n' stars (windowed)", calibration::findNStarsWindowedKey),
                    }),
        }));
    menu.push_back(submenu("&Guiding", {
                                           item("&Setup guiding", guiding::guideSetupKey),
                                           item("&Autoguide", guiding::autoguideKey),
                                           separator(),
                                           item("&Manual centring", guiding::manualCentringKey),
                                       }));
    menu.push_back(
        submenu("D&rift", {
                              item("&Enable drift correction", stacking::driftEnableKey),
                              item("&Disable drift correction", stacking::driftDisableKey),
                              separator(),
                              item("&Setup drift correction", stacking::driftSetupKey),
                          }));
    menu.push_back(submenu(
        "Ca&mera", {
                       item("&Enable long exposure control", ports::longExposureEnableKey),
                       item("&Disable long exposure control", ports::longExposureDisableKey),
                       separator(),
                       item("&Setup camera for long exposure", ports::longExposureSetupKey),
                   }));
    menu.push_back(submenu("E&xternal", {
                                            item("Select &port", remote::externalSelectPortKey),
                                            item("Enabled", remote::externalEnabledKey),
                                        }));
    menu.push_back(submenu("FT&P", {
                                       item("&Enable FTP transfer", remote::ftpEnableKey),
                                       item("&Disable FTP transfer", remote::ftpDisableKey),
                                       separator(),
                                       item("&Setup FTP transfer", remote::ftpSetupKey),
                                   }));
    menu.push_back(submenu("&Script", {
                                          item("Run script", scripting::runScriptKey),
                                          item("Default script", scripting::defaultScriptKey),
                                          separator(),
                                          item("External control", remote::externalControlKey),
                                          submenu("Shell",
                                                  {
                                                      item("Setup", remote::shellSetupKey),
                                                      item("Enable", remote::shellEnableKey),
                                                      item("Disable", remote::shellDisableKey),
                                                      item("Test", remote::shellTestKey),
                                                  }),
                                      }));
    menu.push_back(submenu("C&ursor", {
                                          item("&Enable", guiding::cursorEnableKey),
                                          item("&Position", guiding::cursorPositionKey),
                                          item("&Rotation", guiding::cursorRotationKey),
                                          item("&Zoom", guiding::cursorZoomKey),
                                      }));
    menu.push_back(submenu("&Help", {
                                        shell("&Help Topics", ShellCommand::helpTopics),
                                        separator(),
                                        shell("&About Nightjar...", ShellCommand::about),
                                    }));
    return menu;
}

ToolbarEntry button(std::string text, std::string toolTip, std::string icon,
                    const char* key) = delete;
ToolbarEntry button(std::string text, std::string toolTip, std::string icon, CommandKey key) {
    return {false,           std::move(text),  std::move(toolTip),
            std::move(icon), std::string(key), ShellCommand::none};
}

ToolbarEntry shellButton(std::string text, std::string toolTip, std::string icon,
                         ShellCommand command) {
    return {false, std::move(text), std::move(toolTip), std::move(icon), {}, command};
}

ToolbarEntry buttonSeparator() {
    return {true, {}, {}, {}, {}, ShellCommand::none};
}

std::vector<ToolbarEntry> buildToolbar() {
    return {
        button("Set&up", "Capture setup", "setup", captureSetupKey),
        button("&Start", "Start capture", "start", capture::captureStartKey),
        button("Video &Preview", "Video preview", "preview", sources::videoPreviewKey),
        buttonSeparator(),
        button("Set parallel port to default state", "Setup port", "port", ports::setupPortKey),
        button("Quick setup", "Quick setup", "quick", quickSetupKey),
        buttonSeparator(),
        shellButton("&About Nightjar...", "About Nightjar", "about", ShellCommand::about),
        shellButton("Help", "Context help", "contexthelp", ShellCommand::contextHelp),
    };
}

void collect(const std::vector<MenuEntry>& entries, CommandKey key,
             std::vector<const MenuEntry*>& found) {
    for (const MenuEntry& entry : entries) {
        if (!entry.command.empty() && entry.command == key) found.push_back(&entry);
        collect(entry.children, key, found);
    }
}

}  // namespace

const std::vector<MenuEntry>& mainMenu() {
    static const std::vector<MenuEntry> menu = buildMainMenu();
    return menu;
}

const std::vector<ToolbarEntry>& mainToolbar() {
    static const std::vector<ToolbarEntry> bar = buildToolbar();
    return bar;
}

std::vector<const MenuEntry*> findMenuItems(CommandKey key) {
    std::vector<const MenuEntry*> found;
    collect(mainMenu(), key, found);
    return found;
}

std::string plainMenuText(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" keeps one '&'
        plain += text[i];
    }
    return plain;
}

}  // namespace nj::app
