/*
 * Asks for the camera type and derives the long-exposure patterns and the startup menus from it.
 * Both dialog paths take an answer only when it is confirmed and in range, then adjust the
 * patterns. The pruning is computed from the type alone, and the simulator decision reuses it.
 */
#include "sources/cameratype.h"

#include "common/textformat.h"

namespace nj::sources {

namespace {

bool validType(int type) {
    return type >= 0 && type < static_cast<int>(CameraTypeDialog::labels.size());
}

}  // namespace

void applyCameraTypeAdjustment(int cameraType, common::LongExposureSettings& longExposure) {
    if (cameraType != cameraTypeSac8) return;
    longExposure.quiescentState = 55;
    longExposure.disabledState = 55;
}

bool askCameraTypeAtStart(host::Prompts& prompts, int& cameraType,
                          common::LongExposureSettings& longExposure) {
    if (cameraType != cameraTypeUnset) return false;
    CameraTypeDialog dialog;
    // The caller's type is written only past this check, so a cancelled dialog leaves it unset.
    if (!prompts.runDialog(dialog) || !validType(dialog.cameraType)) return false;
    cameraType = dialog.cameraType;
    applyCameraTypeAdjustment(cameraType, longExposure);
    return true;
}

void selectCameraType(host::Prompts& prompts, host::StatusLogSink& log, int& cameraType,
                      common::LongExposureSettings& longExposure) {
    CameraTypeDialog dialog;
    dialog.cameraType = cameraType;
    if (prompts.runDialog(dialog) && validType(dialog.cameraType)) cameraType = dialog.cameraType;
    applyCameraTypeAdjustment(cameraType, longExposure);
    log.statusLog(common::format("Camera selected %d/%d", -1, cameraType));
}

// Type 1 loses only Artemis, while types 0 and 2 also lose the Camera menu. An unset type (-1)
// matches no case and keeps everything.
StartupMenuPruning startupMenuPruning(int cameraType) {
    StartupMenuPruning pruning;
    if (cameraType >= 0 && cameraType <= 4) pruning.keepArtemis = false;
    if (cameraType == cameraTypeArtemis) {
        pruning.keepVfwDevices = false;
        pruning.keepWdmDevices = false;
        pruning.keepTwainDevices = false;
    }
    if (cameraType == 0 || cameraType == 2 || cameraType == cameraTypeArtemis) {
        pruning.keepCameraMenu = false;
        pruning.switchOffLongExposure = true;
    }
    return pruning;
}

bool connectSimulatorAtStart(int cameraType, int driverCount) {
    // With one driver, type 5 still gives false because its pruning drops the VfW devices.
    return driverCount == 1 && startupMenuPruning(cameraType).keepVfwDevices;
}

}  // namespace nj::sources
