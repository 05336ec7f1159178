#pragma once
// What guiding draws over the view: the guide cursor over the captured
// image and over the live video, and during a guided capture the reference
// square (red) and where the star was found (blue).
#include <array>
#include <vector>

#include "app/view/viewgeometry.h"

namespace nj::app {

struct GuidingOverlayInput {
    int clientWidth = 0;
    int imageWidth = 0;
    bool cursorVisible = false;
    int cursorX = 100;
    int cursorY = 100;
    double cursorAngle = 0.0;
    int cursorRadius = 10;
    bool guidingShown = false;  // guiding on, between the first and the last image
    int guideRefX = 0;
    int guideRefY = 0;
    int lastGuideDx = 0;
    int lastGuideDy = 0;
};

struct OverlayCircle {
    int centreX = 0;
    int centreY = 0;
    int radius = 0;
    bool operator==(const OverlayCircle&) const = default;
};

struct GuidingOverlay {
    std::vector<OverlayCircle> cursorRings;
    std::vector<ViewLine> cursorArms;
    std::vector<ViewRect> referenceSquares;  // red
    std::vector<ViewRect> foundSquares;      // blue
};

inline constexpr std::array<int, 3> guideReferenceColour = {255, 0, 0};
inline constexpr std::array<int, 3> guideFoundColour = {0, 0, 255};

GuidingOverlay guidingOverlay(const GuidingOverlayInput& in);

}  // namespace nj::app
