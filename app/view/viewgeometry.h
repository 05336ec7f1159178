#pragma once
// Plain rectangles and lines in window pixels, for the shell to paint.
namespace nj::app {

struct ViewRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ViewRect&) const = default;
};

// From (x0, y0) to (x1, y1), both ends drawn.
struct ViewLine {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const ViewLine&) const = default;
};

}  // namespace nj::app
