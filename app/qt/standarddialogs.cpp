#include "app/qt/standarddialogs.h"

namespace nj::qt {

void registerStandardDialogs(DialogRegistry& registry) {
    registerImageFileDialogs(registry);
    registerCalibrationDialogs(registry);
    registerPortDialogs(registry);
    registerCaptureDialogs(registry);
    registerSourceDialogs(registry);
    registerIndiDialogs(registry);
    registerRemoteDialogs(registry);
    registerStackingDialogs(registry);
    registerGuidingDialogs(registry);
}

}  // namespace nj::qt
