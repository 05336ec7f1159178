#include "app/view/menutree.h"

#include "calibration/darkcommands.h"
#include "calibration/flatcommands.h"
#include "capture/capturecommands.h"
#include "ports/longexposurecommands.h"
#include "sources/cameratype.h"
#include "sources/sourcecommands.h"

namespace nj::app {

namespace {

using Kind = MenuEntry::Kind;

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
                                        item("Video preview &rate", "source.videoPreviewRate"),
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
    for (char n = '1'; n <= '8'; ++n)
        wdm.push_back(item(std::string("Connect ") + n, std::string("source.connectWdm") + n));
    menu.push_back(submenu("&Driver", {
                                          submenu("VfW devices", std::move(vfw)),
                                          submenu("WDM devices", std::move(wdm)),
                                          item("Twain devices", "source.connectTwain"),
                                          item("Artemis", "source.connectArtemis"),
                                          item("INDI &camera...", sources::indiCameraKey),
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
            submenu("&Combine FITS images",
                    {
                        item("&Manual sum", "stack.manualSum"),
                        item("&Auto sum", "stack.autoSum"),
                        item("&Selective auto sum", "stack.selectiveAutoSum"),
                        item("&Fixed sum", "stack.fixedSum"),
                        item("&Difference", "stack.difference"),
                        separator(),
                        submenu("&Log exposures sum",
                                {
                                    item("&Fixed sum - log", "stack.fixedSumLog"),
                                    item("&Manual sum - log", "stack.manualSumLog"),
                                    item("&Auto sum - log", "stack.autoSumLog"),
                                    item("&Selective auto sum - log", "stack.selectiveAutoSumLog"),
                                    separator(),
                                    item("Set&up log exposure sum", "stack.logSumSetup"),
                                }),
                        separator(),
                        item("&Options", "stack.options"),
                    }),
            submenu("&Batch process FITS images",
                    {
                        item("&Find sharpest", "batch.findSharpest"),
                        separator(),
                        item("&Noise filter", "batch.noiseFilter"),
                        item("&Cold pixels", "batch.coldPixels"),
                        item("Cold pixel &setup", "batch.coldPixelSetup"),
                    }),
            submenu("Process &AVI file",
                    {
                        item("&Manual sum", "avi.manualSum"),
                        item("&Auto sum", "avi.autoSum"),
                        item("Se&lective auto sum", "avi.selectiveAutoSum"),
                        item("&Fixed sum", "avi.fixedSum"),
                        item("&Drift sum", "avi.driftSum"),
                        item("Find &peak", "avi.findPeak"),
                        item("Dark su&btraction", "avi.darkSubtraction"),
                        separator(),
                        item("Find &sharpest", "avi.findSharpest"),
                    }),
            separator(),
            item("Analyse &image", "analysis.analyseImage"),
            submenu("Match odd/even",
                    {
                        item("Match using CS method", "analysis.matchCs"),
                        item("Match using BMES method", "analysis.matchBmes"),
                        item("Match using CS then BMES method", "analysis.matchCsThenBmes"),
                    }),
            submenu("&Find stars",
                    {
                        item("Find 16 stars", "stars.find16"),
                        item("Find 'n' stars", "stars.findN"),
                        item("Find 16 stars (windowed)", "stars.find16Windowed"),
                        item("Find 'n' stars (windowed)", "stars.findNWindowed"),
                    }),
        }));
    menu.push_back(submenu("&Guiding", {
                                           item("&Setup guiding", "guide.setup"),
                                           item("&Autoguide", "guide.autoguide"),
                                           separator(),
                                           item("&Manual centring", "guide.manualCentring"),
                                       }));
    menu.push_back(submenu("D&rift", {
                                         item("&Enable drift correction", "drift.enable"),
                                         item("&Disable drift correction", "drift.disable"),
                                         separator(),
                                         item("&Setup drift correction", "drift.setup"),
                                     }));
    menu.push_back(submenu(
        "Ca&mera", {
                       item("&Enable long exposure control", ports::longExposureEnableKey),
                       item("&Disable long exposure control", ports::longExposureDisableKey),
                       separator(),
                       item("&Setup camera for long exposure", ports::longExposureSetupKey),
                   }));
    menu.push_back(submenu("E&xternal", {
                                            item("Select &port", "external.selectPort"),
                                            item("Enabled", "external.enabled"),
                                        }));
    menu.push_back(submenu("FT&P", {
                                       item("&Enable FTP transfer", "ftp.enable"),
                                       item("&Disable FTP transfer", "ftp.disable"),
                                       separator(),
                                       item("&Setup FTP transfer", "ftp.setup"),
                                   }));
    menu.push_back(submenu("&Script", {
                                          item("Run script", "script.run"),
                                          item("Default script", "script.default"),
                                          separator(),
                                          item("External control", "script.externalControl"),
                                          submenu("Shell",
                                                  {
                                                      item("Setup", "script.shellSetup"),
                                                      item("Enable", "script.shellEnable"),
                                                      item("Disable", "script.shellDisable"),
                                                      item("Test", "script.shellTest"),
                                                  }),
                                      }));
    menu.push_back(submenu("C&ursor", {
                                          item("&Enable", "cursor.enable"),
                                          item("&Position", "cursor.position"),
                                          item("&Rotation", "cursor.rotation"),
                                          item("&Zoom", "cursor.zoom"),
                                      }));
    menu.push_back(submenu("&Help", {
                                        shell("&Help Topics", ShellCommand::helpTopics),
                                        separator(),
                                        shell("&About Nightjar...", ShellCommand::about),
                                    }));
    return menu;
}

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
