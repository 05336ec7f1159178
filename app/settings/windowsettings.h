#pragma once
// The main window's settings kept between runs.

namespace nj::app::settings {

struct WindowSettings {
    bool autoCentreOff = false;  // "SUSC": the window is not fitted to each new image
    int splashCount = 50;        // "NOEL": splash steps at start, set by hand only
};

}  // namespace nj::app::settings
