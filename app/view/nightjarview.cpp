#include "app/view/nightjarview.h"

#include <ctime>
#include <filesystem>

#include "app/settings/configcommands.h"
#include "app/view/contrastdialog.h"
#include "calibration/capturecalibration.h"
#include "capture/imageops.h"
#include "capture/textformat.h"
#include "sources/simulatorsource.h"

namespace nj::app {

namespace {

std::string startTimePrefix(const host::WallTime& now) {
    std::tm local{};
    const std::time_t seconds = now.seconds;
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M-", &local);
    return text;
}

std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string() : capture::withTrailingSeparator(path.string());
}

}  // namespace

CNightjarView::CNightjarView(host::Host& host, std::unique_ptr<sources::V4l2Io> io)
    : capture({host, image, captureSettings, longExposure, drift, rawMatrix, *this}),
      aviCommand(host),
      cameraPort(host, longExposure, portFactory),
      remote(remoteContext(host)),
      host_(host),
      v4l2Io_(io ? std::move(io) : sources::makeSystemV4l2Io()),
      drivers_(sources::listCaptureDrivers(*v4l2Io_), *v4l2Io_, host, host, host),
      settingsStore_(host, passwords_.protector()) {
    sources::fillVfwDriverNames(sourceState, drivers_.entries());
    captureSettings.fileNamePrefix = startTimePrefix(host.wallClock());
    captureSettings.imageDirectory = currentDirectory();
    host_.setTimerListener(this);
    loadSettingsAtStart();
}

CNightjarView::~CNightjarView() {
    host_.setTimerListener(nullptr);
    disconnectSource();
    pending.lastDriver = sourceState.lastDriver;
    settingsStore_.saveSettings(settingsTargets());
    cameraPort.shutdown();
    host_.statusLog("Nightjar stopped");
}

std::string commandText(CommandId id) {
    switch (id) {
        case CommandId::captureStart:
            return "&Start";
        case CommandId::fitsHeader:
            return "&Header";
        case CommandId::fileLoadFits:
            return "Load &FITS image";
        case CommandId::fileSaveFits:
            return "Save FI&TS file";
        case CommandId::fileSave16:
            return "&Save as 16-bit file";
        case CommandId::fileSaveBmp:
            return "Save as &BMP";
        case CommandId::fileSaveJpeg:
            return "Save as &JPEG";
        case CommandId::darkFromImage:
            return "&Current image as darkframe";
        case CommandId::darkFromFile:
            return "&Use darkframe from file";
        case CommandId::darkForDisplay:
            return "Auto-subtract for &display only";
        case CommandId::darkForSaving:
            return "&Auto-subtract for saving and display";
        case CommandId::darkScale:
            return "&Scale current darkframe";
        case CommandId::darkOffset:
            return "&Offset current darkframe";
        case CommandId::darkMultiple:
            return "&Multiple dark subtraction";
        case CommandId::darkMultipleScaled:
            return "Mu&ltiple dark subtraction (scaled)";
        case CommandId::flatFromImage:
            return "&Current image as flat field";
        case CommandId::flatFromFile:
            return "&Use flat field from file";
        case CommandId::flatOnCapture:
            return "&Apply flat field on capture";
        case CommandId::flatBatch:
            return "&Batch process images with flat field";
        case CommandId::longExposureEnable:
            return "&Enable long exposure control";
        case CommandId::longExposureDisable:
            return "&Disable long exposure control";
        case CommandId::longExposureSetup:
            return "&Setup camera for long exposure";
        case CommandId::setupPort:
            return "Set parallel port to default state";
        case CommandId::captureSetup:
            return "Set&up";
        case CommandId::quickSetup:
            return "Quick setup";
        case CommandId::captureAvi:
            return "&AVI";
        case CommandId::contrastAdjust:
            return "&Contrast adjust";
        case CommandId::selectCameraType:
            return "Select camera type";
        case CommandId::configLoad:
            return "&Load configuration";
        case CommandId::configSave:
            return "Save &configuration";
        case CommandId::connectVfw0:
            return "Connect &0";
        case CommandId::connectVfw1:
            return "Connect &1";
        case CommandId::connectVfw2:
            return "Connect &2";
        case CommandId::connectVfw3:
            return "Connect &3";
        case CommandId::connectVfw4:
            return "Connect &4";
        case CommandId::disconnect:
            return "&Disconnect";
        case CommandId::videoSource:
            return "Video &Source";
        case CommandId::videoFormat:
            return "Video &Format";
        case CommandId::videoDisplay:
            return "Video &Display";
        case CommandId::videoCompression:
            return "Video &Compression";
        case CommandId::videoOverlay:
            return "Video &Overlay";
        case CommandId::videoPreview:
            return "Video &Preview";
    }
    return {};
}

CommandState CNightjarView::commandState(CommandId id) {
    CommandState state;
    state.text = commandText(id);
    switch (id) {
        case CommandId::captureStart:
            state.enabled = connectedSource() != nullptr;
            break;
        case CommandId::fileSaveFits:
        case CommandId::fileSave16:
            state.enabled = image.meta.imageValid;
            break;
        case CommandId::fileLoadFits:
        case CommandId::fitsHeader:
        case CommandId::captureSetup:
        case CommandId::quickSetup:
            break;
        case CommandId::captureAvi:
            state.enabled = capture::AviRecordingCommand::enabled(connectedSource());
            break;
        case CommandId::fileSaveBmp:
        case CommandId::fileSaveJpeg:
            state.enabled = image.meta.imageValid;
            break;
        case CommandId::configLoad:
        case CommandId::configSave:
            break;
        case CommandId::contrastAdjust:
            state.enabled = contrastAdjustEnabled(image, display);
            break;
        default: {
            if (isSourceCommand(id)) return sourceCommandState(id);
            const CommandState rule = darkFlatCommandState(id);
            state.enabled = rule.enabled;
            state.checked = rule.checked;
        }
    }
    return state;
}

void CNightjarView::runCommand(CommandId id) {
    if (!commandState(id).enabled) return;
    switch (id) {
        case CommandId::captureStart:
            capture.start();
            break;
        case CommandId::fileLoadFits:
            loadFitsCommand();
            break;
        case CommandId::fileSaveFits:
            saveFitsCommand();
            break;
        case CommandId::fileSave16:
            save16Command();
            break;
        case CommandId::fitsHeader:
            fitsHeaderCommand();
            break;
        case CommandId::captureSetup:
            captureSetupCommand();
            break;
        case CommandId::captureAvi:
            aviCommand.run(*connectedSource(), captureSettings.imageDirectory);
            break;
        case CommandId::contrastAdjust:
            contrastAdjustCommand(display, captureSettings, host_);
            break;
        case CommandId::fileSaveBmp:
        case CommandId::fileSaveJpeg:
            exportCommand(id);
            break;
        case CommandId::configLoad:
            settings::loadConfigurationCommand(host_, settingsTargets(), passwords_.protector());
            break;
        case CommandId::configSave:
            settings::saveConfigurationCommand(host_, settingsTargets(), passwords_.protector());
            break;
        case CommandId::quickSetup:
            quickSetupCommand();
            break;
        default:
            if (!runSourceCommand(id)) runDarkFlatCommand(id);
    }
}

void CNightjarView::onTimer(int id) {
    if (remote.onTimer(id)) return;
    if (aviCommand.onTimer(id)) return;  // the AVI countdown owns timer 1 while it runs
    if (id == host::captureTimer && !capture.stepBusy) capture.step();
}

void CNightjarView::onKey(ViewKey key) {
    if (key == ViewKey::escape) remote.onEscape();
    capture.requestAbort();
    if (key == ViewKey::escape) host_.playSound("ding.wav", false);
}

// -------------------------------------------------------------- sources ---

bool CNightjarView::connectSource(std::unique_ptr<sources::FrameSource> source, int index) {
    if (!source) return false;
    disconnectSource();
    sources::SourceContext context = sourceContext();
    context.createVfw = [&source](int) { return std::move(source); };
    const sources::SourceCommandResult result =
        sources::connectVfwDriver(sourceState, context, index);
    if (result.frameSizeChanged) frameSizeChanged();
    return result.connected;
}

void CNightjarView::disconnectSource() {
    if (!source_) return;
    sources::SourceContext context = sourceContext();
    sources::disconnectSources(sourceState, context);
}

void CNightjarView::afterConnect(sources::FrameSource& source) {
    if (auto* simulator = dynamic_cast<sources::SimulatorSource*>(&source)) {
        // The simulated camera follows whatever camera lines the user sets up.
        cameraPort.releasePorts();
        portFactory.useSimulator(
            std::make_unique<ports::SimulatedCameraPort>(*simulator, host_, longExposure));
    }
}

void CNightjarView::beforeDisconnect(sources::FrameSource&) {
    if (!portFactory.simulated()) return;
    cameraPort.releasePorts();  // they speak to the simulator going away
    portFactory.useSystem();
}

void CNightjarView::frameSizeChanged() {
    image.meta.imageValid = false;
    calibration::discardDark(calibration);
}

sources::FrameSource* CNightjarView::connectedSource() const {
    return source_ && source_->isConnected() ? source_.get() : nullptr;
}

// -------------------------------------------------------- capture hooks ---

void CNightjarView::layoutWindow() {
    host_.fitWindowToImage(image.imageWidth, image.imageHeight);
}

void CNightjarView::showImage(int redrawHint, bool autoContrast) {
    display.levelsValid = false;
    if (autoContrast) display.autoContrastRequest = true;
    host_.requestRedraw(redrawHint);
}

void CNightjarView::showCaptionOnly() {
    display.levelsValid = true;
    host_.requestRedraw(host::redrawCaptionOnly);
}

void CNightjarView::setCaption(const std::string& text) {
    display.imageCaption = text;
    lastFileText = text;
}

}  // namespace nj::app
