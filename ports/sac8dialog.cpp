/*
 * Carries the camera options from the stored settings into a dialog record and, once accepted,
 * back into the settings and out to the parallel port. runSac8Setup is the whole path:
 * fromSettings fills the record, the host shows it, and applySac8Dialog runs only after OK.
 * Applying stores the port and the camera mask before the rest state is written.
 */
#include "ports/sac8dialog.h"

#include "common/textformat.h"
#include "ports/longexposurecommands.h"
#include "ports/portnames.h"

namespace nj::ports {

namespace {

char flag(bool on) {
    return on ? 'x' : ' ';
}

// The address the radio buttons name; LPT1 when they name no parallel port.
int chosenAddress(const Sac8CameraDialog& d) {
    // Both a button that is no LPT button and an address that isParallelCameraPort rejects end up
    // as LPT1 (0x378).
    if (!isLptButton(d.portButton)) return lpt1Address;
    const int address = lptButtonAddress(d.portButton, d.hexAddress);
    return isParallelCameraPort(address) ? address : lpt1Address;
}

}  // namespace

Sac8CameraDialog Sac8CameraDialog::fromSettings(const common::LongExposureSettings& s) {
    Sac8CameraDialog d;
    // The camera's lines need a parallel port: a serial one is shown as an address.
    const int button = portButtonFor(s.cameraPort);
    d.portButton = isLptButton(button) ? button : lptCustomButton;
    // Four hex digits with leading zeros: port 888 becomes 0378, serial port 4 becomes 0004.
    d.hexAddress = common::format("%04X", static_cast<unsigned>(s.cameraPort));
    d.ampOff = s.sac8AmpOff;
    d.highResolution = s.sac8HighResolution;
    d.alternateInterlace = s.sac8AlternateInterlace;
    d.matchFields = s.sac8MatchFields;
    d.logExposures = s.logExposures;
    d.exposureMs = s.exposureMs;
    d.windowTitle = s.twainWindowTitle;
    return d;
}

void Sac8CameraDialog::editWindowTitle(host::Prompts& prompts) {
    TwainWindowTitleDialog title;
    title.title = windowTitle;
    // The dialog edits a copy, so Cancel leaves windowTitle as it was.
    if (prompts.runDialog(title)) windowTitle = title.title;
}

void applySac8Dialog(LongExposureContext& c, const Sac8CameraDialog& d) {
    common::LongExposureSettings& s = c.settings;
    s.cameraPort = chosenAddress(d);
    // The mask goes first, so that the rest state merges correctly on a
    // port shared with the guide relays.
    c.port.cameraMask = sac8CameraMask;
    // A refused unlock turns parallelControl off and skips the rest state, yet the port and the
    // options below are still stored.
    if (c.port.accessNeedsUnlock(s.cameraPort) && !c.port.unlockPortAccess(s.cameraPort)) {
        s.parallelControl = false;
    } else {
        s.parallelControl = true;
        c.port.writeCameraPort(jgUsbRestState);
    }
    s.exposureMs = d.exposureMs;
    s.sac8AmpOff = d.ampOff;
    s.sac8HighResolution = d.highResolution;
    s.sac8AlternateInterlace = d.alternateInterlace;
    s.sac8MatchFields = d.matchFields;
    s.logExposures = d.logExposures;
    s.twainWindowTitle = d.windowTitle;
}

void runSac8Setup(LongExposureContext& c) {
    Sac8CameraDialog dialog = Sac8CameraDialog::fromSettings(c.settings);
    if (c.host.runDialog(dialog)) applySac8Dialog(c, dialog);
    // Logs the record, not the settings, so after Cancel the values may differ from the stored
    // ones. Prt is the button number, not the address.
    c.host.statusLog(common::format(
        "Twain long exposures setup: Prt[%d] Exp[%d] Amp[%c] HiR[%c] Alt[%c] Mat[%c] Log[%c] "
        "Tit[%s]",
        dialog.portButton, dialog.exposureMs, flag(dialog.ampOff), flag(dialog.highResolution),
        flag(dialog.alternateInterlace), flag(dialog.matchFields), flag(dialog.logExposures),
        dialog.windowTitle.c_str()));
}

}  // namespace nj::ports
