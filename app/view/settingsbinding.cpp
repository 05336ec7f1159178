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
                                      pending,
                                      remote.settings,
                                      [this] { cameraPort.recomputeCameraMask(); },
                                      &cameraPort.devicePaths};
    return targets;
}

void CNightjarView::loadSettingsAtStart() {
    settings::StartupSteps steps;
    steps.checkPortConflict = [this] {
        // The guide relays share the camera's parallel port when both name it.
        cameraPort.guide.guidePort = pending.guideComPort;
        cameraPort.guide.guideMask = ports::guideMaskOf(pending.northPin, pending.southPin,
                                                        pending.eastPin, pending.westPin);
        cameraPort.guide.guideState = pending.activeLow ? cameraPort.guide.guideMask : 0;
        ports::LongExposureContext context = longExposureContext();
        ports::checkPortConflict(context);
    };
    // The camera type is asked when the window first shows (askCameraTypeIfUnset).
    settings::startUp(settingsStore_, settingsTargets(), host_, steps);
    sourceState.lastDriver = pending.lastDriver;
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
