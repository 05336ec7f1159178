#pragma once
#include <string>

namespace nj::app {

// What the next drawing of the image needs to know.
struct DisplayState {
    bool levelsValid = false;          // the black and white levels fit the image
    bool autoContrastRequest = false;  // the next drawing picks the levels itself
    std::string imageCaption;          // the text drawn under the image
};

}  // namespace nj::app
