/*
 * Runs the dark-frame commands: dialogs supply a file or a number, the darkframe functions do the
 * pixel work, and the status log records results. All commands share one CalibrationState, whose
 * darkPresent decides whether the toggles, scaling and offset can be chosen. Both batch commands
 * go through multipleDark, which depends on its order: drop the old dark, load the new one, scale
 * it if asked, then choose the lights and subtract.
 */
#include "calibration/darkcommands.h"

#include "calibration/darkdialogs.h"
#include "calibration/darkframe.h"
#include "common/textformat.h"

namespace nj::calibration {

namespace {

host::FileDialogRequest darkFileRequest(const std::string& imageDirectory, bool colourImages,
                                        const char* monoTitle, const char* colourTitle) {
    host::FileDialogRequest request;
    request.title = colourImages ? colourTitle : monoTitle;
    request.filter = colourImages ? colourFitsFilter : fitsFilter;
    request.defaultExtension = "fit";
    request.startDirectory = imageDirectory;
    request.fileMustExist = true;
    return request;
}

// A cancelled dialog and an empty selection both come back as nullopt, so callers need a single
// test. Of several paths only the first counts.
std::optional<std::string> chooseOne(const host::FileDialogRequest& request,
                                     host::Prompts& prompts) {
    const auto paths = prompts.openFileDialog(request);
    if (!paths || paths->empty()) return std::nullopt;
    return paths->front();
}

// plain subtracts the dark as loaded; scaled first runs the scale dialog, once, so one factor
// serves the whole batch.
enum class DarkBatch { plain, scaled };

BatchOutcome multipleDark(imagefiles::WorkingImage& image, CalibrationState& state,
                          const BatchSettings& settings, host::Host& host, DarkBatch kind) {
    discardDark(state);
    const std::optional<std::string> darkPath =
        chooseOne(darkFileRequest(settings.imageDirectory, image.colourImages, "Select dark frame",
                                  "Select (red) dark frame - (grn) etc must exist"),
                  host);
    if (!darkPath) return {};

    if (kind == DarkBatch::plain) {
        // Without a dark every light would only be copied under a "_dark" name.
        if (!loadDarkFile(image, state, *darkPath, host)) return {};
        host.statusLog("Dark image " + *darkPath + " subtracted from:");
    } else {
        // Logged ahead of the load, unlike in the plain branch, so the line is there even when the
        // load fails, and the line from scaleDarkCommand follows it.
        host.statusLog("Dark image " + *darkPath);
        if (!loadDarkFile(image, state, *darkPath, host)) return {};
        // Cancel in this dialog does not end the batch; it goes on with the dark as loaded.
        scaleDarkCommand(image, state, host);
    }

    host::FileDialogRequest lights;
    lights.title = kind == DarkBatch::plain ? "Select light frame(s)" : "Select all light frame(s)";
    lights.filter = fitsFilter;
    lights.defaultExtension = "fit";
    lights.initialName = "*.fit";
    lights.startDirectory = settings.imageDirectory;
    lights.fileMustExist = true;
    const std::vector<std::string> paths = chooseBatchFiles(lights, host);
    // Cancelling here ends the batch but keeps the newly loaded dark, scaled or not, as the
    // current one.
    if (paths.empty()) return {};

    // plain has already logged a heading, so a bare path per light completes the list; scaled
    // writes a whole sentence for each light instead.
    const auto subtract = [&](const std::string& path) {
        if (kind == DarkBatch::plain) host.statusLog(path);
        subtractDark(image, state, host);
        if (kind == DarkBatch::scaled) host.statusLog("Dark subtracted from " + path);
    };
    // The protected list is built after the load, so it reflects the dark chosen for this batch
    // and not the discarded one.
    BatchRun run =
        runBatch(image, paths, calibrationFilesInUse(state), darkSuffix, settings, host, subtract);
    host.requestRedraw(host::redrawFull);
    run.outcome.imageShown = true;
    run.outcome.autoContrastRequest = autoContrastAfterBatch(settings);
    return run.outcome;
}

}  // namespace

void currentImageAsDarkCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                               host::StatusLogSink& log) {
    useImageAsDark(image, state, log);
}

CommandRule currentImageAsDarkRule(bool imageValid, bool driftEnabled) {
    return {imageValid && !driftEnabled, false};
}

// Nothing changes until a path is chosen, so Cancel keeps the old dark, whereas the batch commands
// drop it before asking.
void useDarkFromFileCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                            const std::string& imageDirectory, host::Host& host) {
    const std::optional<std::string> path =
        chooseOne(darkFileRequest(imageDirectory, image.colourImages, "Choose the dark image",
                                  "Choose the (red) dark image - (grn) etc must exist"),
                  host);
    if (!path) return;
    if (loadDarkFile(image, state, *path, host)) host.statusLog(*path + darkDefinedSuffix);
}

CommandRule useDarkFromFileRule(bool driftEnabled) {
    return {!driftEnabled, false};
}

// Only switching on clears the other flag. With saving on, one call gives display on and saving
// off; a second call gives both off, since saving is not restored. Without a dark the call ends
// with no log line.
void darkForDisplayCommand(CalibrationState& state, host::StatusLogSink& log) {
    if (!state.darkPresent) {
        state.darkForDisplay = false;
        return;
    }
    state.darkForDisplay = !state.darkForDisplay;
    if (state.darkForDisplay) state.darkForSaving = false;
    log.statusLog(state.darkForDisplay ? darkForDisplayEnabledLine : darkForDisplayDisabledLine);
}

CommandRule darkForDisplayRule(CalibrationState& state) {
    if (!state.darkPresent) state.darkForDisplay = false;
    return {state.darkPresent, state.darkForDisplay};
}

// Mirrors darkForDisplayCommand with the flags swapped. calibrateCapturedImage tests the flag set
// here for each finished capture.
void darkForSavingCommand(CalibrationState& state, host::StatusLogSink& log) {
    if (!state.darkPresent) {
        state.darkForSaving = false;
        return;
    }
    state.darkForSaving = !state.darkForSaving;
    if (state.darkForSaving) state.darkForDisplay = false;
    log.statusLog(state.darkForSaving ? darkForSavingEnabledLine : darkForSavingDisabledLine);
}

CommandRule darkForSavingRule(CalibrationState& state) {
    if (!state.darkPresent) state.darkForSaving = false;
    return {state.darkPresent, state.darkForSaving};
}

void scaleDarkCommand(imagefiles::WorkingImage& image, CalibrationState& state, host::Host& host) {
    ScaleDarkDialog dialog;
    // The && runs scaleDark only after an accepted dialog, and a factor it refuses, such as
    // infinity, leaves no log line.
    if (host.runDialog(dialog) && scaleDark(image, state, dialog.factor))
        host.statusLog(common::format(darkScaledLine, dialog.factor));
    host.requestRedraw(host::redrawFull);
}

CommandRule scaleDarkRule(const CalibrationState& state) {
    return {state.darkPresent, false};
}

void offsetDarkCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                       host::Prompts& prompts) {
    DarkOffsetDialog dialog;
    if (prompts.runDialog(dialog)) offsetDark(image, state, dialog.offset);
}

CommandRule offsetDarkRule(const CalibrationState& state) {
    return {state.darkPresent, false};
}

BatchOutcome multipleDarkCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                                 const BatchSettings& settings, host::Host& host) {
    return multipleDark(image, state, settings, host, DarkBatch::plain);
}

BatchOutcome multipleDarkScaledCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                                       const BatchSettings& settings, host::Host& host) {
    return multipleDark(image, state, settings, host, DarkBatch::scaled);
}

// Open even without a dark, because the batch loads its own.
CommandRule multipleDarkRule() {
    return {true, false};
}

}  // namespace nj::calibration
