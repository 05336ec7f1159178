#pragma once
// How images are registered: the automatic search range, the correlation
// area, and the manual cursor with its refinement.
namespace nj::stacking {

enum CursorType : int { cursorStellar = 0, cursorLunar = 1, cursorPlanetary = 2 };

struct AlignmentSettings {
    int searchX = 5;            // automatic search, +- pixels (1..30)
    int searchY = 5;            // (1..30)
    int corrHalfWidth = 50;     // correlation area half width, pixels (20..250)
    int corrHalfHeight = 50;    // (20..250)
    bool refineManual = false;  // kept between runs ("RM")
    int cursorType = cursorStellar;
    int cursorRadius = 10;  // planetary cursor radius, pixels (>= 2)
};

// What the view draws while a registration waits for the pointer.
struct PointerState {
    int interactionMode = 0;
};

}  // namespace nj::stacking
