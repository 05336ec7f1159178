/*
 * Runs the two guiding commands, each of which shows a modal dialog over the shared settings. The
 * setup command changes them only after the dialog is accepted, then tells the autoguider and the
 * optional listener.
 */
#include "guiding/guidingcommands.h"

#include <memory>
#include <string>

#include "guiding/guidesetup.h"

namespace nj::guiding {

void guideSetupCommand(const GuidingCommandContext& c) {
    GuideSetupDialog dialog = guideSetupDialogFrom(c.settings);
    dialog.serialDevices = c.serialDevices;
    dialog.listTelescopes = c.listTelescopes;
    if (!c.host.runDialog(dialog)) return;
    confirmGuideSetup(dialog, c.settings,
                      {c.host, c.host, c.cameraPort ? c.cameraPort() : 0,
                       c.cameraMask ? c.cameraMask() : std::uint8_t{0}});
    // Comes after confirmGuideSetup so that the autoguider is told once the new values are in
    // place.
    c.autoguider.settingsChanged();
    if (c.setupChanged) c.setupChanged();
}

void manualCentringCommand(const GuidingCommandContext& c) {
    const auto open = [&c] {
        return std::make_unique<ScopePad>(c.host, c.settings,
                                          c.padLinks ? c.padLinks() : ScopePadLinks{});
    };
    std::unique_ptr<ScopePad> pad = open();
    // A serial port that did not open is most often the wrong device behind
    // the COM number: offer once to choose it and try again.
    if (!c.settings.parallel() && !c.settings.indi() && !pad->serialOpen() && c.serialDevices) {
        // The setting counts from 0 and the device list from 1, so value 2 is COM3.
        const int com = c.settings.guideComPort + 1;
        const std::string name = "COM" + std::to_string(com);
        const host::MessageResult answer = c.host.messageBox(
            {name + " (" + c.serialDevices.deviceOf(com) +
                 ") could not be opened.\nChoose the serial device of " + name + "?",
             "Scope Pad", host::MessageButtons::YesNo, host::MessageIcon::Question});
        if (answer == host::MessageResult::Yes && c.serialDevices.choose(c.host, com)) {
            // Destroys the first pad before the second is made; plain assignment would have both
            // alive at once.
            pad.reset();
            pad = open();
        }
    }
    // Created after the retry so that it gets the final pad, which is shown even if its port did
    // not open.
    ScopePadDialog dialog(*pad);
    c.host.runDialog(dialog);
    pad->close();
}

}  // namespace nj::guiding
