/*
 * Runs the flat-field commands on the single flat plane held in CalibrationState. Defining or
 * loading a flat comes first, since the capture switch and the batch both depend on flatPresent.
 * The switch only sets flatEnabled, which calibrateCapturedImage reads later, while the batch
 * divides the chosen files at once, whatever flatEnabled says.
 */
#include "calibration/flatcommands.h"

#include "calibration/flatfield.h"

namespace nj::calibration {

void currentImageAsFlatCommand(const imagefiles::WorkingImage& image, CalibrationState& state,
                               host::StatusLogSink& log) {
    useImageAsFlat(image, state, log);
}

CommandRule currentImageAsFlatRule() {
    return {true, false};
}

void useFlatFromFileCommand(imagefiles::WorkingImage& image, CalibrationState& state,
                            const std::string& imageDirectory, host::Host& host) {
    host::FileDialogRequest request;
    // A flat is one plane even in colour mode, so the title asks for a monochrome file and the
    // filter below stays fitsFilter.
    request.title = image.colourImages ? "Choose the monochrome flat field image"
                                       : "Choose the flat field image";
    request.defaultExtension = "fit";
    request.initialName = "*.fit";
    request.filter = fitsFilter;
    request.fileMustExist = true;
    request.startDirectory = imageDirectory;
    const auto paths = host.openFileDialog(request);
    if (!paths || paths->empty()) return;
    const std::string& path = paths->front();
    if (loadFlatFile(image, state, path, host)) host.statusLog(flatLoadedPrefix + path);
}

CommandRule useFlatFromFileRule() {
    return {true, false};
}

// Toggles only while a flat is present: off becomes on, on becomes off. Without a flat the result
// is off whatever it was before, and the disabled line is still logged.
void applyFlatOnCaptureCommand(CalibrationState& state, host::StatusLogSink& log) {
    state.flatEnabled = state.flatPresent && !state.flatEnabled;
    log.statusLog(state.flatEnabled ? flatsEnabledLine : flatsDisabledLine);
}

CommandRule applyFlatOnCaptureRule(const CalibrationState& state) {
    return {state.flatPresent, state.flatEnabled};
}

BatchOutcome batchFlatCommand(imagefiles::WorkingImage& image, const CalibrationState& state,
                              const BatchSettings& settings, host::Host& host) {
    if (!state.flatPresent) return {};
    host::FileDialogRequest request;
    request.title = "Select images(s) to process";
    request.filter = fitsFilter;
    request.defaultExtension = "fit";
    request.initialName = "*.fit";
    request.fileMustExist = true;
    request.startDirectory = settings.imageDirectory;
    const std::vector<std::string> paths = chooseBatchFiles(request, host);
    if (paths.empty()) return {};

    const auto divide = [&](const std::string& path) {
        applyFlat(image, state, host);
        host.statusLog(flatProcessedPrefix + path);
    };
    BatchRun run =
        runBatch(image, paths, calibrationFilesInUse(state), flatSuffix, settings, host, divide);
    // Only a monochrome batch asks for a redraw and reports an image on screen; in colour mode the
    // outcome goes back just as runBatch filled it.
    if (!image.colourImages) {
        host.requestRedraw(host::redrawFull);
        run.outcome.imageShown = true;
        run.outcome.autoContrastRequest = autoContrastAfterBatch(settings);
    }
    return run.outcome;
}

CommandRule batchFlatRule(const CalibrationState& state) {
    return {state.flatPresent, false};
}

}  // namespace nj::calibration
