/*
 * Computes the reticle's line geometry and runs the click waits behind placing, rotating and
 * scaling it. Placing takes its result from the click itself. Rotating and scaling ignore the
 * click, because guideCursorMouseMoved changes the angle or the ring spacing while the wait is
 * under way.
 */
#include "guiding/guidecursor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nj::guiding {

namespace {

// The wait ends with a click, with Escape or after an hour.
constexpr std::int64_t cursorWaitLimitMs = 3600LL * 1000;

// Runs one click wait in the mode, with its prompt shown meanwhile.
host::PointerEvent waitInMode(host::Host& host, int mode, int& interactionMode) {
    // The mode is set before the redraw and reset before the second one, so each redraw is
    // requested with the mode it should show.
    interactionMode = mode;
    host.requestRedraw(host::redrawFull);
    const host::PointerEvent click = host.waitForClick(mode, cursorWaitLimitMs);
    interactionMode = host::modeIdle;
    host.requestRedraw(host::redrawFull);
    return click;
}

}  // namespace

// The second pair of arms is the first turned by a right angle. At (100, 100) with angle 0 and r
// 10, a is 40 and b is 0: the first arm runs from (110, 100) to (140, 100), the third from (100,
// 90) to (100, 60).
CursorShape guideCursorShape(int cx, int cy, double angle, int r) {
    CursorShape shape;
    for (int i = 0; i < 4; ++i) shape.ringRadii[i] = r * (i + 1);
    const int a = static_cast<int>(std::cos(angle) * 4 * r);
    const int b = static_cast<int>(std::sin(angle) * 4 * r);
    shape.arms = {{{cx + a / 4, cy + b / 4, cx + a, cy + b},
                   {cx - a / 4, cy - b / 4, cx - a, cy - b},
                   {cx + b / 4, cy - a / 4, cx + b, cy - a},
                   {cx - b / 4, cy + a / 4, cx - b, cy + a}}};
    return shape;
}

void placeGuideCursor(host::Host& host, GuideCursor& cursor, int& interactionMode) {
    const host::PointerEvent click = waitInMode(host, host::modePlaceGuideCursor, interactionMode);
    if (click.answer == host::PointerAnswer::press) {
        cursor.x = click.x;
        cursor.y = click.y;
        cursor.visible = true;
        // waitInMode asked for its last redraw before the centre moved, so another is needed.
        host.requestRedraw(host::redrawFull);
    }
}

void rotateGuideCursor(host::Host& host, GuideCursor& cursor, int& interactionMode) {
    cursor.visible = true;
    // Forgetting the old position makes the first move count as zero; otherwise the cursor would
    // jump by the distance travelled since an earlier wait.
    cursor.lastMouseX.reset();
    waitInMode(host, host::modeRotateGuideCursor, interactionMode);
}

void scaleGuideCursor(host::Host& host, GuideCursor& cursor, int& interactionMode) {
    cursor.visible = true;
    cursor.lastMouseX.reset();
    waitInMode(host, host::modeScaleGuideCursor, interactionMode);
}

// One pixel sideways is one degree or one unit of ring spacing. A spacing of 5 moved by -10 gives
// -5, which is raised to 2.
void guideCursorMouseMoved(GuideCursor& cursor, int& cursorRadius, int mode, int mouseX) {
    const int moved = cursor.lastMouseX ? mouseX - *cursor.lastMouseX : 0;
    cursor.lastMouseX = mouseX;
    if (mode == host::modeRotateGuideCursor)
        cursor.angle += moved * std::numbers::pi / 180.0;
    else if (mode == host::modeScaleGuideCursor)
        cursorRadius = std::max(2, cursorRadius + moved);
}

}  // namespace nj::guiding
