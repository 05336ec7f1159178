// Stands for a running Nightjar with clipboard control on: watches the
// clipboard through the window program's host and prints the settings of the
// first capture a control text starts.
// Usage: clipboardreader LOGFILE SECONDS. Prints "ready" once it watches;
// exits 3 when no control text came in time. With a third argument "print"
// it only prints the clipboard text (or "none") and leaves it there; with
// "count N" it prints the settings of N captures, one line each, and exits.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/qt/qthost.h"
#include "remote/clipboardcontrol.h"

namespace {

struct Forwarder : nj::host::TimerListener {
    nj::remote::ClipboardControl* control = nullptr;
    void onTimer(int id) override { control->onTimer(id); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    QApplication app(argc, argv);
    nj::qt::QtHost host(argv[1]);
    if (argc > 3 && std::string(argv[3]) == "print") {
        const std::optional<std::string> text = host.clipboardText();
        std::printf("%s\n", text ? text->c_str() : "none");
        return 0;
    }
    const int captures = argc > 4 && std::string(argv[3]) == "count" ? std::atoi(argv[4]) : 1;
    int started = 0;
    nj::common::CaptureSettings capture;
    nj::common::LongExposureSettings longExposure;
    longExposure.serialControl = true;
    std::string objectName;
    nj::remote::ClipboardControl control(
        {host, capture, longExposure, objectName,
         [&] {
             std::printf("totalImages=%d exposureMs=%d saveFits=%d objectName=%s\n",
                         capture.totalImages, longExposure.exposureMs, capture.saveFits ? 1 : 0,
                         objectName.c_str());
             std::fflush(stdout);
             if (++started >= captures) QCoreApplication::exit(0);
         },
         [] { return false; }, [] { return false; }});
    Forwarder forwarder;
    forwarder.control = &control;
    host.setTimerListener(&forwarder);
    control.toggle();
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(std::atoi(argv[2]) * 1000, [] { QCoreApplication::exit(3); });
    return app.exec();
}
