#pragma once
// The main window's settings kept between runs.

namespace nj::app::settings {

struct WindowSettings {
    bool autoCentreOff = false;  // "SUSC": the window is not fitted to each new image
    int splashCount = 50;        // "NOEL": splash steps at start, set by hand only
    bool nightVision = false;    // "NIGHT": red image, dim red caption and prompts
};

}  // namespace nj::app::settings
