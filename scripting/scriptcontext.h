#pragma once
// What the script interpreter works on: the records the view owns, its
// command registry and the operations only the view can carry out.
#include <string>

#include "calibration/calibrationstate.h"
#include "capture/capturesequence.h"
#include "common/capturesettings.h"
#include "common/commandregistry.h"
#include "common/longexposuresettings.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "scripting/scriptoperations.h"
#include "stacking/alignmentsettings.h"

namespace nj::scripting {

struct ScriptContext {
    host::Host& host;
    common::CommandRegistry& commands;
    imagefiles::WorkingImage& image;
    common::CaptureSettings& capture;
    common::LongExposureSettings& longExposure;
    capture::CaptureSequence& sequence;
    calibration::CalibrationState& calibration;
    stacking::AlignmentSettings& alignment;
    stacking::PointerState& pointer;
    std::string& lastFileText;
    // The window title the view puts back after every drawing.
    std::string& titleText;
    ScriptOperations& ops;
};

inline constexpr const char* scriptRunningTitle = "Nightjar - script running";
inline constexpr const char* normalTitle = "Nightjar - image capture application from Tarnhill";

}  // namespace nj::scripting
