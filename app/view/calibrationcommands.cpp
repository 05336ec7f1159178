// The Dark, Flat and Camera menus of the view, and calibration during capture.
#include "app/view/nightjarview.h"
#include "calibration/capturecalibration.h"
#include "calibration/darkcommands.h"
#include "calibration/flatcommands.h"

namespace nj::app {

namespace {

CommandState fromRule(bool enabled, bool checked) {
    CommandState state;
    state.enabled = enabled;
    state.checked = checked;
    return state;
}

}  // namespace

void CNightjarView::calibrateImage() {
    calibration::calibrateCapturedImage(image, calibration, host_);
}

const std::vector<std::int32_t>* CNightjarView::darkForMatching() {
    const bool fits = calibration.darkPresent && calibration.darkWidth == image.imageWidth &&
                      calibration.darkHeight == image.imageHeight &&
                      image.darkRed.size() == image.pixelCount();
    return fits ? &image.darkRed : nullptr;
}

ports::LongExposureContext CNightjarView::longExposureContext() {
    std::optional<sources::SourceKind> kind;
    if (sources::FrameSource* source = connectedSource()) kind = source->kind();
    return ports::LongExposureContext{host_,      longExposure, captureSettings,
                                      cameraPort, kind,         sourceState.cameraType};
}

calibration::BatchSettings CNightjarView::batchSettings() const {
    calibration::BatchSettings settings;
    settings.imageDirectory = captureSettings.imageDirectory;
    settings.framesPerImage = captureSettings.framesPerImage;
    settings.autoContrastMode = captureSettings.autoContrastMode;
    settings.imagesLeft = capture.imagesLeft;
    return settings;
}

void CNightjarView::applyBatchOutcome(const calibration::BatchOutcome& outcome) {
    if (!outcome.imageShown) return;
    display.levelsValid = false;
    if (outcome.autoContrastRequest) display.autoContrastRequest = true;
}

CommandState CNightjarView::darkFlatCommandState(CommandId id) {
    using namespace calibration;
    auto from = [](const auto& rule) { return fromRule(rule.enabled, rule.checked); };
    const ports::LongExposureContext context = longExposureContext();
    switch (id) {
        case CommandId::darkFromImage:
            return from(currentImageAsDarkRule(image.meta.imageValid, drift.enabled));
        case CommandId::darkFromFile:
            return from(useDarkFromFileRule(drift.enabled));
        case CommandId::darkForDisplay:
            return from(darkForDisplayRule(calibration));
        case CommandId::darkForSaving:
            return from(darkForSavingRule(calibration));
        case CommandId::darkScale:
            return from(scaleDarkRule(calibration));
        case CommandId::darkOffset:
            return from(offsetDarkRule(calibration));
        case CommandId::darkMultiple:
        case CommandId::darkMultipleScaled:
            return from(multipleDarkRule());
        case CommandId::flatFromImage:
            return from(currentImageAsFlatRule());
        case CommandId::flatFromFile:
            return from(useFlatFromFileRule());
        case CommandId::flatOnCapture:
            return from(applyFlatOnCaptureRule(calibration));
        case CommandId::flatBatch:
            return from(batchFlatRule(calibration));
        case CommandId::longExposureEnable:
            return from(ports::enableLongExposureUpdate(context));
        case CommandId::longExposureDisable:
            return from(ports::disableLongExposureUpdate(context));
        case CommandId::longExposureSetup:
            return from(ports::setupLongExposureUpdate(context));
        case CommandId::setupPort:
            return from(ports::setupPortUpdate(context));
        default:
            return fromRule(false, false);
    }
}

void CNightjarView::runDarkFlatCommand(CommandId id) {
    using namespace calibration;
    const std::string& directory = captureSettings.imageDirectory;
    ports::LongExposureContext context = longExposureContext();
    switch (id) {
        case CommandId::darkFromImage:
            currentImageAsDarkCommand(image, calibration, host_);
            break;
        case CommandId::darkFromFile:
            useDarkFromFileCommand(image, calibration, directory, host_);
            break;
        case CommandId::darkForDisplay:
            darkForDisplayCommand(calibration, host_);
            break;
        case CommandId::darkForSaving:
            darkForSavingCommand(calibration, host_);
            break;
        case CommandId::darkScale:
            scaleDarkCommand(image, calibration, host_);
            break;
        case CommandId::darkOffset:
            offsetDarkCommand(image, calibration, host_);
            break;
        case CommandId::darkMultiple:
            applyBatchOutcome(multipleDarkCommand(image, calibration, batchSettings(), host_));
            break;
        case CommandId::darkMultipleScaled:
            applyBatchOutcome(
                multipleDarkScaledCommand(image, calibration, batchSettings(), host_));
            break;
        case CommandId::flatFromImage:
            currentImageAsFlatCommand(image, calibration, host_);
            break;
        case CommandId::flatFromFile:
            useFlatFromFileCommand(image, calibration, directory, host_);
            break;
        case CommandId::flatOnCapture:
            applyFlatOnCaptureCommand(calibration, host_);
            break;
        case CommandId::flatBatch:
            applyBatchOutcome(batchFlatCommand(image, calibration, batchSettings(), host_));
            break;
        case CommandId::longExposureEnable:
            ports::enableLongExposure(context);
            break;
        case CommandId::longExposureDisable:
            ports::disableLongExposure(context);
            break;
        case CommandId::longExposureSetup:
            ports::setupLongExposure(context);
            break;
        case CommandId::setupPort:
            ports::setupPortCommand(context);
            break;
        default:
            break;
    }
}

}  // namespace nj::app
