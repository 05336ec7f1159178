#pragma once
// The status-bar pane that shows the image position under the pointer and
// the value there.
#include <string>
#include <string_view>

#include "imagefiles/workingimage.h"

namespace nj::app {

// The pane is sized to hold this text.
inline constexpr std::string_view pixelReadoutSizingText = "8888,888,8888,8888,8888";

// pointerX/pointerY are view coordinates; the image is drawn at the right
// edge of a client area clientWidth wide. "x,y,-" off the image or without
// an image, "x,y,value" for a monochrome image, "x,y,(r,g,b)" for colour.
std::string pixelReadoutText(const imagefiles::WorkingImage& image, int pointerX, int pointerY,
                             int clientWidth);

}  // namespace nj::app
