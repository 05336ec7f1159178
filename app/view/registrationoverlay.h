#pragma once
// What is drawn over the image while the program waits for the pointer:
// the star rings, the lunar cross, the planetary circle, the alignment and
// guide rectangles, and the include/skip faces. Pure geometry in client
// pixels; the window only paints it.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/view/viewgeometry.h"

namespace nj::app {

inline constexpr std::uint32_t overlayCursorColour = 0xFFFF8080;  // light red, one pixel wide
inline constexpr std::uint32_t overlayFaceColour = 0xFFFFFF00;    // yellow

struct OverlayInput {
    int interactionMode = 0;
    int clientWidth = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int pointerX = 0;  // client pixels
    int pointerY = 0;
    bool pointerInView = false;
    int pressX = 0;  // where the left button went down (client pixels)
    int pressY = 0;
    bool buttonDown = false;
    int cursorType = 0;  // stacking::CursorType
    int cursorRadius = 10;
    int corrHalfWidth = 50;
    int corrHalfHeight = 50;
    int guideHalfSize = 70;
};

// An arc of a circle; angles in degrees, counter-clockwise from 3 o'clock.
struct OverlayArc {
    int centreX = 0;
    int centreY = 0;
    int radius = 0;
    int startDegrees = 0;
    int spanDegrees = 0;
    bool operator==(const OverlayArc&) const = default;
};

struct OverlayFace {
    int centreX = 0;
    int centreY = 0;
    int radius = 9;
    bool smiling = true;
    bool operator==(const OverlayFace&) const = default;
};

struct RegistrationOverlay {
    std::vector<ViewLine> lines;
    std::vector<OverlayArc> arcs;  // full circles are arcs of 360 degrees
    std::vector<ViewRect> rectangles;
    std::optional<ViewRect> band;  // filled black under the image first
    std::optional<OverlayFace> face;
    bool hidePointer = false;  // the window's own pointer is not shown
};

RegistrationOverlay registrationOverlay(const OverlayInput& input);

}  // namespace nj::app
