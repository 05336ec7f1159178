/*
 * Edits the alignment settings in a dialog's own copy and stores them only when it is accepted;
 * cancelling changes and logs nothing. On request it then waits for a drag over the image to size
 * the planetary cursor. A cursor larger than the correlation area brings a warning, and the final
 * values are logged.
 */
#include "stacking/alignmentoptions.h"

#include <cmath>

#include "common/textformat.h"
#include "stacking/registerseries.h"
#include "stacking/stackingdialogs.h"

namespace nj::stacking {

// Distance cut to whole pixels, with a lower bound: a drag of 30 by 40 gives 50, one of 3 by 4
// gives 5 and is raised to 10.
int draggedCursorRadius(int pressX, int pressY, int x, int y) {
    const double dx = x - pressX;
    const double dy = y - pressY;
    return std::max(smallestSizedCursor, static_cast<int>(std::sqrt(dx * dx + dy * dy)));
}

void ShowAlignmentOptions(AlignmentSettings& settings, PointerState& pointer, host::Host& host) {
    AlignmentOptionsDialog dialog;
    dialog.searchX = settings.searchX;
    dialog.searchY = settings.searchY;
    dialog.corrHalfWidth = settings.corrHalfWidth;
    dialog.corrHalfHeight = settings.corrHalfHeight;
    dialog.refineManual = settings.refineManual;
    dialog.cursorType = settings.cursorType;
    if (!host.runDialog(dialog)) return;
    settings.searchX = dialog.searchX;
    settings.searchY = dialog.searchY;
    settings.corrHalfWidth = dialog.corrHalfWidth;
    settings.corrHalfHeight = dialog.corrHalfHeight;
    settings.refineManual = dialog.refineManual;
    settings.cursorType = dialog.cursorType;

    if (dialog.adjustCursor) {
        // The mode is set before the redraw so the view can paint for it, and returns to idle
        // before the second one.
        pointer.interactionMode = host::modeSizePlanetaryCursor;
        host.requestRedraw(host::redrawFull);
        const host::PointerEvent drag =
            host.waitForDrag(host::modeSizePlanetaryCursor, clickWaitLimitMs);
        // Any answer but a press sets the smallest radius; the former radius is not kept.
        settings.cursorRadius =
            drag.answer == host::PointerAnswer::press
                ? draggedCursorRadius(drag.x, drag.y, drag.releaseX, drag.releaseY)
                : smallestSizedCursor;
        pointer.interactionMode = host::modeIdle;
        host.requestRedraw(host::redrawFull);
    }
    // Exceeding one half size is enough: radius 60 warns for 80 x 50, while 50 does not. The
    // settings stay as entered.
    if (settings.cursorType == cursorPlanetary && settings.refineManual &&
        (settings.cursorRadius > settings.corrHalfWidth ||
         settings.cursorRadius > settings.corrHalfHeight)) {
        host.message(common::format(cursorTooBigText, settings.cursorRadius, settings.corrHalfWidth,
                                    settings.corrHalfHeight));
    }
    host.statusLog(common::format("Combine options: Xs[%d] Ys[%d] Xa[%d] Ya[%d] Ref[%c]Cur[%d]",
                                  settings.searchX, settings.searchY, settings.corrHalfWidth,
                                  settings.corrHalfHeight, settings.refineManual ? 'x' : ' ',
                                  settings.cursorType));
}

}  // namespace nj::stacking
