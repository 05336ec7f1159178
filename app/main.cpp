// nightjar: the window program.
#include <cstdlib>

#include "app/qt/nightjarapp.h"

int main(int argc, char** argv) {
    // Without a display the program still answers --help and runs scripts:
    // Qt's offscreen platform stands in for the window system.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    nj::qt::CNightjarApp app(argc, argv);
    return app.run();
}
