// Where the view's persistent settings live, and the start-up that reads them.
#include <filesystem>

#include "app/view/nightjarview.h"
#include "common/atomicfile.h"
#include "common/textformat.h"
#include "ports/portbits.h"
#include "remote/clipboardfile.h"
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
        guidePorts.syncGuideLines();
        cameraPort.guide.guideState = guideSettings.restState();
        autoguider.state.guideState = guideSettings.restState();
        ports::LongExposureContext context = longExposureContext();
        ports::checkPortConflict(context);
    };
    // The camera type is asked when the window first shows (askCameraTypeIfUnset).
    settings::startUp(settingsStore_, settingsTargets(), host_, steps);
    // A run that was killed may have left files half written: images in the
    // image folder, the settings file beside it, the clipboard file.
    const std::string& folder = captureSettings.imageDirectory;
    int removed = common::removeStaleTemporaries(folder.empty() ? "." : folder);
    removed += common::removeStaleTemporaries(settingsStore_.filePath().parent_path().string());
    if (const std::string clipboard = remote::clipboardFilePath(); !clipboard.empty())
        removed +=
            common::removeStaleTemporaries(std::filesystem::path(clipboard).parent_path().string());
    if (removed > 0)
        host_.statusLog(
            common::format("Removed %d temporary files left by an earlier run", removed));
}

void CNightjarView::askCameraTypeIfUnset() {
    sources::askCameraTypeAtStart(host_, sourceState.cameraType, longExposure);
}

}  // namespace nj::app
