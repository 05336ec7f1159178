#pragma once
// The label stamped into images before they are published: a 5 x 9 bitmap
// font (5 x 7 glyphs, the bottom two rows for descenders).
#include <cstdint>
#include <string_view>

#include "imagefiles/workingimage.h"

namespace nj::remote {

inline constexpr int glyphWidth = 5;
inline constexpr int glyphHeight = 9;
inline constexpr int labelAdvance = 7;  // pixels from one character to the next
inline constexpr int labelLeft = 2;

// Whether pixel (column, row) of the glyph of c is set; characters outside
// 32..126 draw nothing.
bool glyphPixel(char c, int column, int row);

// Draws the label with character i's top-left corner at
// (i * 7 + 2, imageHeight - 8), writing value into every plane of the image
// at each set glyph pixel that lies inside the image.
void drawLabel(imagefiles::WorkingImage& image, std::string_view label, std::int32_t value);

}  // namespace nj::remote
