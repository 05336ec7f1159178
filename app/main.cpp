// nightjar: the window program.
#include "app/qt/nightjarapp.h"

int main(int argc, char** argv) {
    nj::qt::CNightjarApp app(argc, argv);
    return app.run();
}
