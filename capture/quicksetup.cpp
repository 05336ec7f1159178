/*
 * Presets the quick settings dialog from the capture records and, once it is confirmed, clamps the
 * edited values, stores them and runs the commands they call for. The records are written before
 * any command runs, and a change of long-exposure control comes before the start of the capture. A
 * summary line goes to the status log last.
 */
#include "capture/quicksetup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "capture/capturesetupdialog.h"
#include "common/textformat.h"
#include "ports/cameraportdialog.h"

namespace nj::capture {

namespace {

// exposureMs must stay a valid int.
constexpr double maxExposureSeconds = INT_MAX / 1000;

char flag(bool on) {
    return on ? 'x' : ' ';
}

bool artemisConnected(const QuickSetupContext& c) {
    return c.source && c.source->kind() == common::SourceKind::artemis;
}

// The window program checks its fields; these bounds keep a host that does
// not from handing the capture an empty sequence or an unusable exposure.
void clampValues(QuickSettingsDialog& d) {
    using ports::LogExposureDialog;
    d.totalImages = std::clamp(d.totalImages, CaptureSetupDialog::minTotalImages,
                               CaptureSetupDialog::maxTotalImages);
    // std::clamp would pass NaN through, and converting that to int is undefined. Infinities
    // become 0 here too, not the nearest bound.
    if (!std::isfinite(d.exposureSeconds)) d.exposureSeconds = 0;
    // With a 32-bit int the upper bound is 2147483 s, so the later 2147483000 ms still fits.
    d.exposureSeconds = std::clamp(d.exposureSeconds, 0.0, maxExposureSeconds);
    d.logMaxMs =
        std::clamp(d.logMaxMs, LogExposureDialog::minMaximumMs, LogExposureDialog::maxMaximumMs);
    d.logSteps = std::clamp(d.logSteps, LogExposureDialog::minSteps, LogExposureDialog::maxSteps);
    d.logProportional = std::clamp(d.logProportional, 0, 1);
}

}  // namespace

QuickSettingsDialog quickSettingsFromState(const QuickSetupContext& c) {
    const common::LongExposureSettings& le = c.longExposure;
    const bool connected = c.source && c.source->isConnected();
    QuickSettingsDialog d;
    d.totalImages = c.settings.totalImages;
    // Dividing by a double keeps the milliseconds: 4350 gives 4.35, not 4.
    d.exposureSeconds = le.exposureMs / 1000.0;
    d.longExposure = le.parallelControl || le.serialControl || artemisConnected(c);
    d.saveFits = c.settings.saveFits;
    d.saveAvi = c.settings.saveAvi;
    d.logExposures = le.logExposures;
    d.logMaxMs = le.logMaxMs;
    d.logSteps = le.logSteps;
    d.logProportional = le.logProportional;
    d.startShown = connected;
    d.saveAviShown = c.settings.framesPerImage < 2;
    d.longExposurePossible = artemisConnected(c) || le.cameraPort != 0;
    return d;
}

bool runQuickSetup(QuickSetupContext& c) {
    QuickSettingsDialog dialog = quickSettingsFromState(c);
    // Taken before the dialog runs, because the user edits this same object and the preset would
    // be lost.
    const bool longExposureBefore = dialog.longExposure;
    if (!c.host.runDialog(dialog)) return false;
    applyQuickSetup(c, dialog, longExposureBefore);
    return true;
}

// The dialog is clamped in place, so the summary at the end shows the bounded values and not the
// raw entries.
void applyQuickSetup(QuickSetupContext& c, QuickSettingsDialog& d, bool longExposureBefore) {
    clampValues(d);
    common::LongExposureSettings& le = c.longExposure;
    // Truncated to whole milliseconds as typed: 4.35 s is 4350 ms, although
    // 4.35 * 1000 comes out a little under 4350 in binary.
    le.exposureMs = static_cast<int>(std::floor(d.exposureSeconds * 1000 + 1e-6));
    c.settings.totalImages = d.totalImages;
    c.settings.saveFits = d.saveFits;
    c.settings.saveAvi = d.saveAvi;
    le.logExposures = d.logExposures;
    le.logMaxMs = d.logMaxMs;
    le.logSteps = d.logSteps;
    le.logProportional = d.logProportional;

    if (d.longExposure != longExposureBefore) {
        const auto& command = d.longExposure ? c.enableLongExposure : c.disableLongExposure;
        // Both commands are optional; calling an empty std::function would throw.
        if (command) command();
    }
    // Start is offered only with a connected source.
    if (d.startPressed && d.startShown && c.startCapture) c.startCapture();
    c.host.statusLog(quickSetupSummary(d));
}

std::string quickSetupSummary(const QuickSettingsDialog& d) {
    return common::format(
        "Quick setup: Exp[%f] Img[%d] Str[%c] Ext[%c] Sav[%c] AVI[%c] Log[%c] Max[%d] Stp[%d] "
        "Sgl[%d]",
        d.exposureSeconds, d.totalImages, flag(d.startPressed), flag(d.longExposure),
        flag(d.saveFits), flag(d.saveAvi), flag(d.logExposures), d.logMaxMs, d.logSteps,
        d.logProportional);
}

}  // namespace nj::capture
