// Script commands of the dark frame and the flat field.
#include "calibration/darkcommands.h"
#include "calibration/darkframe.h"
#include "calibration/flatcommands.h"
#include "calibration/flatfield.h"
#include "scripting/scripthandlers.h"

namespace nj::scripting::handlers {

// Goes through the command registry, so the script runs the very command registered under that
// key.
void useCurrentDark(ScriptRun& run) {
    run.c.commands.run(calibration::darkFromImageKey);
}

void loadDark(ScriptRun& run) {
    // The log line and the redraw follow only a successful load. The loader is given the host, and
    // this handler adds no message of its own on failure.
    if (calibration::loadDarkFile(run.c.image, run.c.calibration, run.argument, run.c.host)) {
        run.c.host.statusLog(run.argument + calibration::darkDefinedSuffix);
        run.c.ops.showChangedImage(true);
    }
}

void scaleDark(ScriptRun& run) {
    const std::optional<double> factor = run.real();
    // An unreadable factor skips the scaling, and the log line appears only if scaleDark() reports
    // success.
    if (factor && calibration::scaleDark(run.c.image, run.c.calibration, *factor))
        run.c.host.statusLog(common::format(calibration::darkScaledLine, *factor));
}

void offsetDark(ScriptRun& run) {
    if (const std::optional<int> amount = run.number())
        calibration::offsetDark(run.c.image, run.c.calibration, *amount);
}

// The menu's switches are toggles; each is run only when it changes the
// state, so the script shares their rule that the two dark uses exclude
// each other (saving includes the display).
void enableDarkOnDisplay(ScriptRun& run) {
    const calibration::CalibrationState& state = run.c.calibration;
    // Without a dark frame the request is dropped silently. With one, the toggle runs only from
    // off to on; running it while already on would switch the dark frame off.
    if (state.darkPresent && !state.darkForDisplay)
        run.c.commands.run(calibration::darkForDisplayKey);
}

void enableDarkOnSave(ScriptRun& run) {
    const calibration::CalibrationState& state = run.c.calibration;
    // Looks only at the saving flag, so the command also runs when the dark frame is so far used
    // for display alone.
    if (state.darkPresent && !state.darkForSaving)
        run.c.commands.run(calibration::darkForSavingKey);
}

void disableDarkOnDisplay(ScriptRun& run) {
    // The flag being set is reason enough to run the toggle, so darkPresent is not consulted.
    if (run.c.calibration.darkForDisplay) run.c.commands.run(calibration::darkForDisplayKey);
}

void disableDarkOnSave(ScriptRun& run) {
    if (run.c.calibration.darkForSaving) run.c.commands.run(calibration::darkForSavingKey);
}

void useCurrentFlat(ScriptRun& run) {
    run.c.commands.run(calibration::flatFromImageKey);
}

void loadFlat(ScriptRun& run) {
    // Works as loadDark() does: a failed load leaves the log and the display alone.
    if (calibration::loadFlatFile(run.c.image, run.c.calibration, run.argument, run.c.host)) {
        run.c.host.statusLog(calibration::flatLoadedPrefix + run.argument);
        run.c.ops.showChangedImage(true);
    }
}

void enableFlat(ScriptRun& run) {
    const calibration::CalibrationState& state = run.c.calibration;
    // One key serves both directions, so enabling twice in a script has to skip the second run, or
    // the flat field would end up off.
    if (state.flatPresent && !state.flatEnabled) run.c.commands.run(calibration::flatOnCaptureKey);
}

void disableFlat(ScriptRun& run) {
    // The opposite guard: with the flat field already off, the toggle would turn it on.
    if (run.c.calibration.flatEnabled) run.c.commands.run(calibration::flatOnCaptureKey);
}

}  // namespace nj::scripting::handlers
