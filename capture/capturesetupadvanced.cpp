/*
 * Resets the masks and the capture method in the dialog; debugWdmCapture keeps its value.
 */
#include "capture/capturesetupadvanced.h"

namespace nj::capture {

void AdvancedCaptureDialog::restoreDefaults() {
    for (std::size_t w = 0; w < colourMaskText.size(); ++w)
        colourMaskText[w] = std::string(defaultColourMasks[w]);
    captureMethod = common::CaptureMethod::scratchFile;
}

}  // namespace nj::capture
