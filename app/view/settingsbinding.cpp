// Where the view's persistent settings live, and the start-up that reads them.
#include "app/view/nightjarview.h"
#include "common/atomicfile.h"
#include "common/textformat.h"
#include "ports/portbits.h"
#include "sources/cameratype.h"

namespace nj::app {

settings::SettingsTargets CNightjarView::settingsTargets() {
    settings::SettingsTargets targets{captureSettings,
                                      longExposure,
                                      image,
                                      rawMatrix,
                                      sourceState.cameraType,
                                      alignment,
                                      logCombine,
                                      sourceState,
                                      window,
                                      guideSettings,
                                      remote.settings,
                                      coldPixels,
                                      deviceSettings,
                                      [this] { cameraPort.recomputeCameraMask(); },
                                      &cameraPort.devicePaths};
    return targets;
}

void CNightjarView::loadSettingsAtStart() {
    settings::StartupSteps steps;
    // The saved orientation applies from the start, as the setup built it.
    steps.loadGuideCommands = [this] {
        guideSettings.guideCommands = guiding::loadGuideCommands(
            guideSettings.serialFormat, guideSettings.guideMirror, guideSettings.guideRotation);
    };
    steps.checkPortConflict = [this] {
        // The guide relays share the camera's parallel port when both name it.
        syncGuideLines();
        cameraPort.guide.guideState = guideSettings.restState();
        autoguider.state.guideState = guideSettings.restState();
        ports::LongExposureContext context = longExposureContext();
        ports::checkPortConflict(context);
    };
    // The camera type is asked when the window first shows (askCameraTypeIfUnset).
    settings::startUp(settingsStore_, settingsTargets(), host_, steps);
    // A run that was killed may have left files half written in the image folder.
    const std::string& folder = captureSettings.imageDirectory;
    if (const int removed = common::removeStaleTemporaries(folder.empty() ? "." : folder))
        host_.statusLog(
            common::format("Removed %d temporary files left by an earlier run", removed));
}

void CNightjarView::askCameraTypeIfUnset() {
    sources::askCameraTypeAtStart(host_, sourceState.cameraType, longExposure);
}

}  // namespace nj::app
