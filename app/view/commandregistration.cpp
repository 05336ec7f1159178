// Every subsystem puts its commands into the view's registry here, one line
// each; the view's own commands come from the small modules beside this.
#include "app/settings/configcommands.h"
#include "app/view/contrastdialog.h"
#include "app/view/nightjarview.h"
#include "calibration/analysiscommands.h"
#include "calibration/darkcommands.h"
#include "calibration/fieldmatchcommands.h"
#include "calibration/flatcommands.h"
#include "calibration/pixelfiltercommands.h"
#include "capture/capturecommands.h"
#include "remote/remotecommands.h"
#include "scripting/scriptcommands.h"
#include "sources/cameratype.h"

namespace nj::app {

// Hands each subsystem the view's state and callbacks that capture this, so the view must stay at
// its address for as long as a command can run. What may change between two runs, such as the
// connected source, is passed as a callback and looked up when it is needed, not fixed here.
void CNightjarView::registerCommands() {
    registerFileCommands();
    registerSetupCommands();
    registerDisplayCommands();
    capture::registerCaptureCommands(
        commands_, capture, aviCommand, videoCommand, [this] { return connectedSource(); },
        captureSettings.imageDirectory);
    // One context serves the dark, flat and pixel filter commands. The batch settings come through
    // a callback, so a batch that asks for them gets the frames per image and images left of that
    // moment; batchDone brings its outcome back to the display.
    const calibration::CalibrationCommandContext calibrationContext{
        .image = image,
        .state = calibration,
        .host = host_,
        .driftEnabled = drift.enabled,
        .imageDirectory = captureSettings.imageDirectory,
        .batchSettings = [this] { return batchSettings(); },
        .batchDone =
            [this](const calibration::BatchOutcome& outcome) { applyBatchOutcome(outcome); }};
    calibration::registerDarkCommands(commands_, calibrationContext);
    calibration::registerFlatCommands(commands_, calibrationContext);
    calibration::registerPixelFilterCommands(commands_, calibrationContext, coldPixels);
    const calibration::StarWindowChoice starWindow{
        .calibration = calibration,
        .interactionMode = pointer.interactionMode,
        .halfWidth = alignment.corrHalfWidth,
        .halfHeight = alignment.corrHalfHeight,
        .showImage = [this] {
            // Requests automatic contrast only when a mode is set; with the mode none the argument
            // is false.
            showChangedImage(captureSettings.autoContrastMode != common::AutoContrastMode::none);
        }};
    calibration::registerAnalysisCommands(commands_,
                                          {.image = image,
                                           .host = host_,
                                           .imageDirectory = captureSettings.imageDirectory,
                                           .lastFileText = lastFileText,
                                           .markers = starMarkers,
                                           .window = starWindow});
    calibration::registerFieldMatchCommands(
        commands_,
        {.image = image, .host = host_, .showChangedImage = [this] { showChangedImage(); }});
    // The second callback lets a source command tell the view that the frame size has changed.
    sources::registerSourceCommands(
        commands_, sourceState, [this] { return sourceContext(); }, [this] { frameSizeChanged(); });
    sources::registerCameraTypeCommand(commands_, host_, host_, sourceState.cameraType,
                                       longExposure);
    // The context is built anew at each call because it carries the kind of the connected source,
    // which may be another one, or none, by then.
    ports::registerLongExposureCommands(commands_, [this] { return longExposureContext(); });
    // The control source is looked up at each call, whereas serialDeviceChoice() is evaluated
    // once, during registration.
    remote::registerRemoteCommands(
        commands_, host_, remote, [this] { return controlSource(); },
        cameraPort.serialDeviceChoice());
    registerStackingCommands();
    registerGuidingCommands();
    scripting::registerScriptCommands(commands_, script);
    // Adds the rules that hold commands off during a capture, a video recording or a single frame
    // grab. A new command that replaces the image, the source or the capture's settings must also
    // be added to the key lists there.
    holdCaptureInputCommands();
}

// "&Contrast adjust" and the configuration files.
void CNightjarView::registerDisplayCommands() {
    commands_.add(
        contrastAdjustKey, "&Contrast adjust",
        [this] { contrastAdjustCommand(display, captureSettings, host_); },
        [this] {
            // Evaluated at each state query, so the entry follows the image and its levels: an
            // image whose levels are stale leaves it disabled until they have been computed.
            return CommandState{contrastAdjustEnabled(image, display), false, {}};
        });
    // Loading is among the commands held while a capture runs, since it would replace settings in
    // use; saving is not.
    commands_.add(configLoadKey, "&Load configuration", [this] {
        settings::loadConfigurationCommand(host_, settingsTargets(), passwords_.protector());
    });
    commands_.add(configSaveKey, "Save &configuration", [this] {
        settings::saveConfigurationCommand(host_, settingsTargets(), passwords_.protector());
    });
}

}  // namespace nj::app
