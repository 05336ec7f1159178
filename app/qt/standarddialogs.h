#pragma once
// Registration of the Qt dialogs, one function per family of dialog records.
#include "app/qt/dialogregistry.h"

namespace nj::qt {

void registerImageFileDialogs(DialogRegistry& registry);
void registerCalibrationDialogs(DialogRegistry& registry);
void registerPortDialogs(DialogRegistry& registry);
void registerCaptureDialogs(DialogRegistry& registry);
void registerSourceDialogs(DialogRegistry& registry);
void registerIndiDialogs(DialogRegistry& registry);
void registerRemoteDialogs(DialogRegistry& registry);
void registerStackingDialogs(DialogRegistry& registry);
void registerGuidingDialogs(DialogRegistry& registry);

}  // namespace nj::qt
