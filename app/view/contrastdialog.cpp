/*
 * Edits a copy of the display levels in a dialog and writes to the display state only once the
 * dialog is accepted.
 */
#include "app/view/contrastdialog.h"

namespace nj::app {

bool contrastAdjustEnabled(const imagefiles::WorkingImage& image, const DisplayState& display) {
    return image.meta.imageValid && display.levelsValid;
}

void contrastAdjustCommand(DisplayState& display, const common::CaptureSettings& settings,
                           host::Host& host) {
    ContrastDialog dialog;
    dialog.black = display.blackLevel;
    dialog.white = display.whiteLevel;
    if (!host.runDialog(dialog)) return;
    // Tested first because Auto also reports OK: the dialog's black and white values are then
    // ignored.
    if (dialog.autoChosen) {
        display.imageChanged(settings.autoContrastMode != common::AutoContrastMode::none);
    } else {
        display.blackLevel = dialog.black;
        display.whiteLevel = dialog.white;
    }
    host.requestRedraw(host::redrawFull);
    host.statusLog(contrastAdjustedLine);
}

}  // namespace nj::app
