#pragma once
// What the drawing of the image keeps between drawings: the display levels,
// whether they still belong to the image, and the rendered picture.
#include <cstdint>
#include <string>
#include <vector>

namespace nj::app {

// The rendered image, one 0xFFRRGGBB word per pixel (row 0 at the top), so a
// window toolkit can paint it as a 32-bit RGB bitmap without conversion.
struct DisplayPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

struct DisplayState {
    std::int32_t blackLevel = 0;       // image value shown as black
    std::int32_t whiteLevel = 255;     // image value at which the display saturates
    bool levelsValid = false;          // the levels and the picture belong to the current image
    bool autoContrastRequest = false;  // the next level computation uses the percentile search
    std::string imageCaption = "Capture Window";  // the text drawn under the image
    // The window title, set again after every drawing.
    std::string titleText = "Nightjar - image capture application from Tarnhill";
    DisplayPicture picture;  // kept between drawings

    // The image changed: its levels are worked out again at the next
    // drawing, by the percentile search when autoContrast asks for it.
    void imageChanged(bool autoContrast = false) {
        levelsValid = false;
        if (autoContrast) autoContrastRequest = true;
    }
};

}  // namespace nj::app
