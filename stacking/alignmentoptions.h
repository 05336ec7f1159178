#pragma once
// The "&Options" command of the combining tools: the alignment parameters,
// and sizing the planetary cursor by dragging over the image.
#include "host/host.h"
#include "stacking/alignmentsettings.h"

namespace nj::stacking {

// "%d" the cursor radius, then the half width and half height of the area.
inline constexpr const char* cursorTooBigText =
    "The cursor (+-%d pixels) is bigger than the correlation area (+- %d x +- %d pixels).\nCheck "
    "again.";
inline constexpr int smallestSizedCursor = 10;

void ShowAlignmentOptions(AlignmentSettings& settings, PointerState& pointer, host::Host& host);

// The radius a drag from the press to the release point gives the cursor.
int draggedCursorRadius(int pressX, int pressY, int x, int y);

}  // namespace nj::stacking
