/*
 * Switches the camera's port lines between rest and disabled patterns and keeps the control flags
 * in the settings in step with them. Callers pass a LongExposureContext; the update functions turn
 * it into menu state, and the commands change its settings and drive its port controller. Parallel
 * and serial cameras take separate branches, chosen from the stored camera port or the dialog's
 * button. On the parallel paths a port that needs unlocking must be unlocked before it gets a
 * pattern, and setup stores new patterns before it recomputes the camera mask or writes a rest
 * state.
 */
#include "ports/longexposurecommands.h"

#include "common/textformat.h"
#include "ports/patterntext.h"
#include "ports/portnames.h"
#include "ports/sac8dialog.h"

namespace nj::ports {

namespace {

constexpr const char* multipleFramesMessage =
    "You have multiple frames per image defined.  It is not usual to capture multiple frames per "
    "image with extended exposures. Check the Capture..Setup dialog.";
constexpr const char* installationMessage =
    "You need to follow the driver installation instructions before proceeding";

bool controlOn(const common::LongExposureSettings& s) {
    return s.parallelControl || s.serialControl;
}

// An empty source compares unequal, so having no connected source counts as not TWAIN.
bool twainSource(const LongExposureContext& c) {
    return c.source == common::SourceKind::twain;
}

// Reads the control flags as they stand, so callers run it after they have changed them.
void warnMultipleFrames(LongExposureContext& c) {
    if (c.capture.framesPerImage > 1 && controlOn(c.settings))
        c.host.message(multipleFramesMessage);
}

// Both patterns must equal the JG USB value; the integration, finale and post patterns play no
// part.
bool isJgUsbRest(const common::LongExposureSettings& s) {
    return s.quiescentState == jgUsbRestState && s.disabledState == jgUsbRestState;
}

char flag(bool on) {
    return on ? 'x' : ' ';
}

// Puts the parallel camera port into its rest state when access can be had.
bool initialiseParallelPort(LongExposureContext& c) {
    // The claim is tried only when the port still needs it. A refused claim returns false before
    // anything is written, and success leaves parallelControl untouched.
    const int port = c.settings.cameraPort;
    if (c.port.accessNeedsUnlock(port) && !c.port.unlockPortAccess(port)) return false;
    c.port.writeCameraPort(c.settings.quiescentState);
    return true;
}

}  // namespace

// Needs a chosen camera port, and is greyed for the JG USB / SAC8 type unless the source is TWAIN.
CommandUpdate enableLongExposureUpdate(const LongExposureContext& c) {
    return {c.settings.cameraPort != 0 && (twainSource(c) || c.cameraType != jgUsbSac8),
            controlOn(c.settings)};
}

// The check mark is the opposite of the enable command's, so one of the two is checked even when
// no port is set and both are greyed.
CommandUpdate disableLongExposureUpdate(const LongExposureContext& c) {
    return {c.settings.cameraPort != 0, !controlOn(c.settings)};
}

CommandUpdate setupLongExposureUpdate(const LongExposureContext&) {
    return {true, false};
}

CommandUpdate setupPortUpdate(const LongExposureContext& c) {
    return {c.cameraType != webcamPlain && c.cameraType != videoDevicePlain, false};
}

// With camera port 0 neither branch runs and both control flags keep their values.
void enableLongExposure(LongExposureContext& c) {
    common::LongExposureSettings& s = c.settings;
    if (isParallelCameraPort(s.cameraPort)) {
        if (c.port.accessNeedsUnlock(s.cameraPort) && !c.port.unlockPortAccess(s.cameraPort)) {
            s.parallelControl = false;
        } else {
            c.port.writeCameraPort(s.quiescentState);
            s.parallelControl = true;
        }
    } else if (isSerialCameraPort(s.cameraPort)) {
        // The camera's serial port is not open after a restart; without it
        // the lines would silently stay put.
        if (!c.port.serialPortOpen()) c.port.openSerialPort(cameraComNumber(s.cameraPort));
        // On before the lines move, so that a line failure can switch it off.
        s.serialControl = true;
        c.port.setCameraSerialLines(s.quiescentState);
    }
    warnMultipleFrames(c);
    c.host.statusLog("Long exposures enabled");
}

void disableLongExposure(LongExposureContext& c) {
    common::LongExposureSettings& s = c.settings;
    // The two flags are handled independently, so if neither is on, no pattern is sent.
    if (s.parallelControl) {
        s.parallelControl = false;
        c.port.writeCameraPort(s.disabledState);
    }
    if (s.serialControl) {
        s.serialControl = false;
        c.port.setCameraSerialLines(s.disabledState);
    }
    c.host.statusLog("Long exposures disabled");
}

void setupLongExposure(LongExposureContext& c) {
    if (twainSource(c)) {
        runSac8Setup(c);
    } else {
        CameraControlPortDialog dialog = CameraControlPortDialog::fromSettings(c.settings);
        dialog.serialDevices = c.port.serialDeviceChoice();
        // Settings change only when runDialog returns true; the frame warning below follows either
        // way.
        if (c.host.runDialog(dialog)) applyCameraControlPort(c, dialog);
    }
    warnMultipleFrames(c);
}

void applyCameraControlPort(LongExposureContext& c, const CameraControlPortDialog& d) {
    common::LongExposureSettings& s = c.settings;
    s.integrationState = patternFromText(d.integration);
    s.finaleState = patternFromText(d.finale);
    s.postState = patternFromText(d.post);
    s.quiescentState = patternFromText(d.quiescent);
    s.disabledState = patternFromText(d.disabled);
    // Both flags start off, so only the branch taken below can turn its own kind of control on.
    s.parallelControl = false;
    s.serialControl = false;
    // The mask goes with the patterns, so that the rest state written below
    // already merges correctly on a port shared with the guider.
    c.port.recomputeCameraMask();

    // Buttons that are not LPT give address 0, which leads to the last branch unless a COM button
    // was chosen.
    const int address =
        isLptButton(d.portButton) ? lptButtonAddress(d.portButton, d.customAddress) : 0;
    if (isComButton(d.portButton)) {
        // Button 4 gives 4 - 4 + 1 = COM1 and button 11 gives COM8.
        const int com = d.portButton - com1Button + 1;
        s.cameraPort = cameraPortForCom(com);
        c.port.openSerialPort(com);
        s.serialControl = true;
        c.port.setCameraSerialLines(s.quiescentState);
    } else if (isParallelCameraPort(address)) {
        // The camera no longer uses a serial port: let others open it.
        c.port.closeSerialPort();
        s.cameraPort = address;
        // Texts of "00110111" for both quiescent and disabled parse to 0x37, so control stays off
        // for that pair.
        const bool control = !isJgUsbRest(s);
        if (c.port.accessNeedsUnlock(address)) {
            // A refused claim keeps the address in the settings with control off, so enabling
            // later can try again.
            if (c.port.unlockPortAccess(address) && control) {
                // Set before the write, so that a port fault during it can still switch control
                // off.
                s.parallelControl = true;
                c.port.writeCameraPort(s.quiescentState);
            }
        } else {
            s.parallelControl = control;
            c.port.writeCameraPort(s.quiescentState);
        }
    } else {
        // No button, or an address that names no parallel port.
        c.port.closeSerialPort();
        s.cameraPort = 0;
    }

    s.logExposures = d.logExposures;
    s.logMaxMs = d.logMaxMs;
    s.logSteps = d.logSteps;
    s.logProportional = d.logProportional;
    s.exposureMs = d.exposureMs;
    s.postMs = d.postMs;
    s.finaleMs = d.finaleMs;

    // The post time is not counted: 900 + 50 ms brings the message, 990 + 10 ms does not.
    if (s.exposureMs + s.finaleMs < 1000 && !isJgUsbRest(s))
        c.host.message(
            "For exposures of less than 1 second, it is preferable to disable extended exposure "
            "operation and to use the electronic shutter options under Video..Source.");

    // The patterns are logged as typed, not as the parsed bytes, and Cam is the button index, -1
    // for none.
    c.host.statusLog(common::format(
        "Long exposures setup: Est[%s] Ist[%s] Qst[%s] Dst[%s] Fst[%s] Cam[%d] Log[%c] Max[%d] "
        "Stp[%d] Sgl[%d] Exp[%d] Pos[%d] Fin[%d]",
        d.post.c_str(), d.integration.c_str(), d.quiescent.c_str(), d.disabled.c_str(),
        d.finale.c_str(), d.portButton, flag(d.logExposures), d.logMaxMs, d.logSteps,
        d.logProportional, d.exposureMs, d.postMs, d.finaleMs));
}

void setupPortCommand(LongExposureContext& c) {
    common::LongExposureSettings& s = c.settings;
    if (c.source == common::SourceKind::vfw || c.source == common::SourceKind::wdm) {
        if (s.cameraPort == 0) {
            ParallelPortInitDialog dialog;
            if (c.host.runDialog(dialog)) {
                // Stands for the LPT1 button and for any button not tested below.
                int address = lpt1Address;
                if (dialog.portButton == lpt2Button) address = lpt2Address;
                if (dialog.portButton == lpt3Button) address = lpt3Address;
                if (dialog.portButton == lptCustomButton)
                    address = parseHexAddress(dialog.hexAddress);
                if (isParallelCameraPort(address)) {
                    // Stored first because initialiseParallelPort reads the port from the
                    // settings. It stays stored if the claim fails, so the next run skips the
                    // dialog.
                    s.cameraPort = address;
                    if (!initialiseParallelPort(c)) c.host.message(installationMessage);
                } else {
                    c.host.message(installationMessage);
                }
            }
            c.host.statusLog("Parallel port defined and initialised");
        } else {
            c.host.statusLog("Parallel port initialised");
            if (isParallelCameraPort(s.cameraPort)) {
                if (!initialiseParallelPort(c)) c.host.message(installationMessage);
            } else if (isSerialCameraPort(s.cameraPort) && c.port.serialPortOpen()) {
                c.port.setCameraSerialLines(s.quiescentState);
            }
        }
    }
    // Runs whatever the branch above did, so for a JG USB / SAC8 camera this pattern replaces the
    // quiescent state just written.
    if (twainSource(c) || c.cameraType == jgUsbSac8) c.port.writeCameraPort(jgUsbRestState);
}

void checkPortConflict(LongExposureContext& c) {
    const GuideLines& guide = c.port.guide;
    // Sharing a port is fine while the masks are disjoint: guide mask 0xF0 with camera mask 0x0F
    // gives 0, but camera mask 0x18 overlaps in 0x10 and warns. The camera mask must have been
    // recomputed from the loaded settings beforehand.
    if (sameParallelPort(c.settings.cameraPort, guide.guidePort) &&
        (guide.guideMask & c.port.cameraMask) != 0)
        c.host.message(
            "There may be a conflict in the use of the parallel port pins between autoguiding and "
            "camera control.\nCheck the respective setups");
}

}  // namespace nj::ports
