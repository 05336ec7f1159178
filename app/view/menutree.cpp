#include "app/view/menutree.h"

namespace nj::app {

namespace {

using Kind = MenuEntry::Kind;

MenuEntry item(std::string text, CommandId id) {
    return MenuEntry{Kind::item, std::move(text), id, ShellCommand::none, {}};
}

MenuEntry shell(std::string text, ShellCommand command) {
    return MenuEntry{Kind::item, std::move(text), std::nullopt, command, {}};
}

// A command whose handler is not written yet.
MenuEntry pending(std::string text) {
    return MenuEntry{Kind::item, std::move(text), std::nullopt, ShellCommand::none, {}};
}

MenuEntry separator() {
    return MenuEntry{Kind::separator, {}, std::nullopt, ShellCommand::none, {}};
}

MenuEntry submenu(std::string text, std::vector<MenuEntry> children) {
    return MenuEntry{Kind::submenu, std::move(text), std::nullopt, ShellCommand::none,
                     std::move(children)};
}

std::vector<MenuEntry> buildMainMenu() {
    using C = CommandId;
    std::vector<MenuEntry> menu;
    menu.push_back(submenu("&File", {
                                        item("&Load configuration", C::configLoad),
                                        item("Save &configuration", C::configSave),
                                        separator(),
                                        item("Load &FITS image", C::fileLoadFits),
                                        item("Save FI&TS file", C::fileSaveFits),
                                        item("&Save as 16-bit file", C::fileSave16),
                                        separator(),
                                        item("Save as &BMP", C::fileSaveBmp),
                                        item("Save as &JPEG", C::fileSaveJpeg),
                                        separator(),
                                        item("Select camera type", C::selectCameraType),
                                        separator(),
                                        shell("E&xit", ShellCommand::exit),
                                    }));
    menu.push_back(submenu("&View", {
                                        shell("&Toolbar", ShellCommand::toolbar),
                                        shell("&Status Bar", ShellCommand::statusBar),
                                        separator(),
                                        item("Video &Overlay", C::videoOverlay),
                                        item("Video &Preview", C::videoPreview),
                                        pending("Video preview &rate"),
                                        separator(),
                                        item("&Contrast adjust", C::contrastAdjust),
                                        separator(),
                                        shell("Nightvision", ShellCommand::nightVision),
                                        shell("Auto centre", ShellCommand::autoCentre),
                                    }));

    std::vector<MenuEntry> vfw;
    for (int n = 0; n <= 4; ++n)
        vfw.push_back(item("Connect &" + std::to_string(n),
                           static_cast<C>(static_cast<int>(C::connectVfw0) + n)));
    std::vector<MenuEntry> wdm;
    for (char n = '1'; n <= '8'; ++n) wdm.push_back(pending(std::string("Connect ") + n));
    menu.push_back(submenu("&Driver", {
                                          submenu("VfW devices", std::move(vfw)),
                                          submenu("WDM devices", std::move(wdm)),
                                          pending("Twain devices"),
                                          pending("Artemis"),
                                          separator(),
                                          item("&Disconnect", C::disconnect),
                                      }));
    menu.push_back(submenu("&Capture", {
                                           item("Set&up", C::captureSetup),
                                           item("&Start", C::captureStart),
                                           item("&AVI", C::captureAvi),
                                           separator(),
                                           item("&Header", C::fitsHeader),
                                       }));
    menu.push_back(
        submenu("Dar&k", {
                             item("&Current image as darkframe", C::darkFromImage),
                             item("&Use darkframe from file", C::darkFromFile),
                             separator(),
                             item("Auto-subtract for &display only", C::darkForDisplay),
                             item("&Auto-subtract for saving and display", C::darkForSaving),
                             separator(),
                             item("&Scale current darkframe", C::darkScale),
                             item("&Offset current darkframe", C::darkOffset),
                             separator(),
                             item("&Multiple dark subtraction", C::darkMultiple),
                             item("Mu&ltiple dark subtraction (scaled)", C::darkMultipleScaled),
                         }));
    menu.push_back(submenu("F&lat", {
                                        item("&Current image as flat field", C::flatFromImage),
                                        item("&Use flat field from file", C::flatFromFile),
                                        item("&Apply flat field on capture", C::flatOnCapture),
                                        separator(),
                                        item("&Batch process images with flat field", C::flatBatch),
                                    }));
    menu.push_back(submenu("&Video", {
                                         item("Video &Source", C::videoSource),
                                         item("Video &Format", C::videoFormat),
                                         item("Video &Display", C::videoDisplay),
                                         item("Video &Compression", C::videoCompression),
                                     }));
    menu.push_back(
        submenu("&Tools", {
                              submenu("&Combine FITS images",
                                      {
                                          pending("&Manual sum"),
                                          pending("&Auto sum"),
                                          pending("&Selective auto sum"),
                                          pending("&Fixed sum"),
                                          pending("&Difference"),
                                          separator(),
                                          submenu("&Log exposures sum",
                                                  {
                                                      pending("&Fixed sum - log"),
                                                      pending("&Manual sum - log"),
                                                      pending("&Auto sum - log"),
                                                      pending("&Selective auto sum - log"),
                                                      separator(),
                                                      pending("Set&up log exposure sum"),
                                                  }),
                                          separator(),
                                          pending("&Options"),
                                      }),
                              submenu("&Batch process FITS images",
                                      {
                                          pending("&Find sharpest"),
                                          separator(),
                                          pending("&Noise filter"),
                                          pending("&Cold pixels"),
                                          pending("Cold pixel &setup"),
                                      }),
                              submenu("Process &AVI file",
                                      {
                                          pending("&Manual sum"),
                                          pending("&Auto sum"),
                                          pending("Se&lective auto sum"),
                                          pending("&Fixed sum"),
                                          pending("&Drift sum"),
                                          pending("Find &peak"),
                                          pending("Dark su&btraction"),
                                          separator(),
                                          pending("Find &sharpest"),
                                      }),
                              separator(),
                              pending("Analyse &image"),
                              submenu("Match odd/even",
                                      {
                                          pending("Match using CS method"),
                                          pending("Match using BMES method"),
                                          pending("Match using CS then BMES method"),
                                      }),
                              submenu("&Find stars",
                                      {
                                          pending("Find 16 stars"),
                                          pending("Find 'n' stars"),
                                          pending("Find 16 stars (windowed)"),
                                          pending("Find 'n' stars (windowed)"),
                                      }),
                          }));
    menu.push_back(submenu("&Guiding", {
                                           pending("&Setup guiding"),
                                           pending("&Autoguide"),
                                           separator(),
                                           pending("&Manual centring"),
                                       }));
    menu.push_back(submenu("D&rift", {
                                         pending("&Enable drift correction"),
                                         pending("&Disable drift correction"),
                                         separator(),
                                         pending("&Setup drift correction"),
                                     }));
    menu.push_back(
        submenu("Ca&mera", {
                               item("&Enable long exposure control", C::longExposureEnable),
                               item("&Disable long exposure control", C::longExposureDisable),
                               separator(),
                               item("&Setup camera for long exposure", C::longExposureSetup),
                           }));
    menu.push_back(submenu("E&xternal", {
                                            pending("Select &port"),
                                            pending("Enabled"),
                                        }));
    menu.push_back(submenu("FT&P", {
                                       pending("&Enable FTP transfer"),
                                       pending("&Disable FTP transfer"),
                                       separator(),
                                       pending("&Setup FTP transfer"),
                                   }));
    menu.push_back(submenu("&Script", {
                                          pending("Run script"),
                                          pending("Default script"),
                                          separator(),
                                          pending("External control"),
                                          submenu("Shell",
                                                  {
                                                      pending("Setup"),
                                                      pending("Enable"),
                                                      pending("Disable"),
                                                      pending("Test"),
                                                  }),
                                      }));
    menu.push_back(submenu("C&ursor", {
                                          pending("&Enable"),
                                          pending("&Position"),
                                          pending("&Rotation"),
                                          pending("&Zoom"),
                                      }));
    menu.push_back(submenu("&Help", {
                                        shell("&Help Topics", ShellCommand::helpTopics),
                                        separator(),
                                        shell("&About Nightjar...", ShellCommand::about),
                                    }));
    return menu;
}

std::vector<ToolbarEntry> buildToolbar() {
    using C = CommandId;
    std::vector<ToolbarEntry> bar;
    bar.push_back({false, "Set&up", "Capture setup", "setup", C::captureSetup, ShellCommand::none});
    bar.push_back({false, "&Start", "Start capture", "start", C::captureStart, ShellCommand::none});
    bar.push_back(
        {false, "Video &Preview", "Video preview", "preview", C::videoPreview, ShellCommand::none});
    bar.push_back({true, {}, {}, {}, std::nullopt, ShellCommand::none});
    bar.push_back({false, "Set parallel port to default state", "Setup port", "port", C::setupPort,
                   ShellCommand::none});
    bar.push_back(
        {false, "Quick setup", "Quick setup", "quick", C::quickSetup, ShellCommand::none});
    bar.push_back({true, {}, {}, {}, std::nullopt, ShellCommand::none});
    bar.push_back({false, "&About Nightjar...", "About Nightjar", "about", std::nullopt,
                   ShellCommand::about});
    bar.push_back(
        {false, "Help", "Context help", "contexthelp", std::nullopt, ShellCommand::contextHelp});
    return bar;
}

void collect(const std::vector<MenuEntry>& entries, CommandId id,
             std::vector<const MenuEntry*>& found) {
    for (const MenuEntry& entry : entries) {
        if (entry.command == id) found.push_back(&entry);
        collect(entry.children, id, found);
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

std::vector<const MenuEntry*> findMenuItems(CommandId id) {
    std::vector<const MenuEntry*> found;
    collect(mainMenu(), id, found);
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
