#include "app/view/contrastdialog.h"

namespace nj::app {

bool contrastAdjustEnabled(const capture::WorkingImage& image, const DisplayState& display) {
    return image.meta.imageValid && display.levelsValid;
}

void contrastAdjustCommand(DisplayState& display, const capture::CaptureSettings& settings,
                           host::Host& host) {
    ContrastDialog dialog;
    dialog.black = display.blackLevel;
    dialog.white = display.whiteLevel;
    if (!host.runDialog(dialog)) return;
    if (dialog.autoChosen) {
        display.levelsValid = false;
        if (settings.autoContrastMode != capture::AutoContrastMode::none)
            display.autoContrastRequest = true;
    } else {
        display.blackLevel = dialog.black;
        display.whiteLevel = dialog.white;
    }
    host.requestRedraw(host::redrawFull);
    host.statusLog(contrastAdjustedLine);
}

}  // namespace nj::app
