#pragma once
#include "calibration/calibrationstate.h"
#include "host/prompts.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

// The calibration of a finished capture image, before it is saved: the dark
// is subtracted while dark-for-saving is on, then the flat is divided in
// while flat-on-capture is on.
void calibrateCapturedImage(imagefiles::WorkingImage& image, CalibrationState& state,
                            host::Prompts& prompts);

}  // namespace nj::calibration
