#include "calibration/capturecalibration.h"

#include "calibration/darkframe.h"
#include "calibration/flatfield.h"

namespace nj::calibration {

void calibrateCapturedImage(imagefiles::WorkingImage& image, CalibrationState& state,
                            host::Prompts& prompts) {
    // The finished image is complete even while imageValid is off (it is
    // cleared when images are not displayed during capture); the checks of
    // the two operations must not refuse it for that.
    const bool wasValid = image.meta.imageValid;
    image.meta.imageValid = true;
    if (state.darkForSaving) subtractDark(image, state, prompts);
    if (state.flatEnabled) applyFlat(image, state, prompts);
    image.meta.imageValid = wasValid;
}

}  // namespace nj::calibration
