#pragma once
// The guide cursor: a reticle of four rings and a cross that marks where a
// guide star or target should sit, drawn over the live video and the image.
// The user places it with a click, and rotates and scales it by moving the
// mouse sideways.
#include <array>
#include <optional>

#include "host/host.h"

namespace nj::guiding {

struct GuideCursor {
    bool visible = false;
    int x = 100;  // centre in image pixels
    int y = 100;
    double angle = 0.0;  // radians
    // Where the mouse was at the last move of a rotate or scale wait.
    std::optional<int> lastMouseX;
};

struct CursorSegment {
    int x0, y0, x1, y1;
    bool operator==(const CursorSegment&) const = default;
};

// The drawing at centre (cx, cy) with ring spacing r: rings r..4r and four
// arms from the innermost ring to the outermost.
struct CursorShape {
    std::array<int, 4> ringRadii{};
    std::array<CursorSegment, 4> arms{};
};
CursorShape guideCursorShape(int cx, int cy, double angle, int radius);

// The colour the cursor is drawn in (red, green, blue).
inline constexpr std::array<int, 3> guideCursorColour = {255, 128, 128};

// "&Position": a click places the centre. interactionMode is the view's,
// set while the wait runs so that the prompt shows.
void placeGuideCursor(host::Host& host, GuideCursor& cursor, int& interactionMode);
// "&Rotation" and "&Zoom": the cursor shows; moves turn or scale it until a click.
void rotateGuideCursor(host::Host& host, GuideCursor& cursor, int& interactionMode);
void scaleGuideCursor(host::Host& host, GuideCursor& cursor, int& interactionMode);
// A mouse move during the rotate (mode 7) or scale (mode 8) wait; the ring
// spacing stays at least 2.
void guideCursorMouseMoved(GuideCursor& cursor, int& cursorRadius, int mode, int mouseX);

}  // namespace nj::guiding
