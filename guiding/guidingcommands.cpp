/*
 * Runs the two dialog commands. Setup edits a copy, so cancelling leaves the settings untouched;
 * manual centring closes its pad whatever the dialog answers.
 */
#include "guiding/guidingcommands.h"

#include "guiding/guidesetup.h"

namespace nj::guiding {

void guideSetupCommand(const GuidingCommandContext& c) {
    GuideSetupDialog dialog = guideSetupDialogFrom(c.settings);
    if (!c.host.runDialog(dialog)) return;
    confirmGuideSetup(dialog, c.settings,
                      {c.host, c.host, c.cameraPort ? c.cameraPort() : 0,
                       c.cameraMask ? c.cameraMask() : std::uint8_t{0}});
    // Called after the settings are stored, so the autoguider finds the new ones.
    c.autoguider.settingsChanged();
    if (c.setupChanged) c.setupChanged();
}

void manualCentringCommand(const GuidingCommandContext& c) {
    ScopePad pad(c.host, c.settings, c.padLinks ? c.padLinks() : ScopePadLinks{});
    ScopePadDialog dialog(pad);
    c.host.runDialog(dialog);
    pad.close();
}

}  // namespace nj::guiding
