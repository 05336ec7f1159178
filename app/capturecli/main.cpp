// nightjar-capture: runs one capture sequence without a window, from the
// built-in sky simulator into FITS files, and says where they are.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/console/consolehost.h"
#include "app/view/filestatuslog.h"
#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "sources/simulatorsource.h"

namespace {

// parseOptions overwrites these and main copies them into the view and the simulator, so the
// initial values are the defaults that printUsage quotes. Change both together.
struct Options {
    std::string directory = "captures";
    std::string prefix;
    int images = 3;
    int frames = 4;
    int timeLapseMs = 0;
    int width = 640;
    int height = 480;
    int method = 1;
    bool colour = false;
    double driftX = 0;
    double driftY = 0;
};

void printUsage() {
    std::cout << "Usage: nightjar-capture [options]\n"
                 "Captures images from the built-in sky simulator into FITS files.\n\n"
                 "  --dir DIR         image directory (default: captures)\n"
                 "  --prefix TEXT     file name prefix (default: date and time, "
                 "YYYY-MM-DD-HHMM-)\n"
                 "  --images N        images in the sequence, 1..1200 (default 3)\n"
                 "  --frames N        frames summed per image, 1..9000 (default 4)\n"
                 "  --timelapse MS    interval between image starts (default 0)\n"
                 "  --size WxH        frame size (default 640x480)\n"
                 "  --method N        0 clipboard, 1 scratch file (default 1)\n"
                 "  --colour          three colour planes, saved as (red)/(grn)/(blu) files\n"
                 "  --drift X,Y       star drift in pixels per minute\n";
}

// Takes only a whole decimal number within low..high, and leaves value untouched on failure, so a
// default survives.
bool parseInt(std::string_view text, int low, int high, int& value) {
    char* end = nullptr;
    // strtol needs a terminated string, and a view cut out of "640x480" has no terminator of its
    // own.
    const std::string copy(text);
    const long parsed = std::strtol(copy.c_str(), &end, 10);
    // For "12a" end stops at the a, so it is refused. A number too big for long comes back as the
    // largest long, which the upper bound catches.
    if (copy.empty() || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// Returns 0 to go on, otherwise the exit code.
int parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Steps i onto the value, so the loop does not read it again as an option. Null means the
        // command line ended first.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            printUsage();
            // Negative marks a finished run rather than an error; main turns it into exit code 0.
            return -1;
        } else if (arg == "--colour" || arg == "--color") {
            // Flags without a value must be tested before the branch that calls next(), or they
            // would swallow the following argument.
            options.colour = true;
        } else if (const char* value = next(); !value) {
            ok = false;
        } else if (arg == "--dir") {
            options.directory = value;
        } else if (arg == "--prefix") {
            options.prefix = value;
        } else if (arg == "--images") {
            ok = parseInt(value, 1, 1200, options.images);
        } else if (arg == "--frames") {
            ok = parseInt(value, 1, 9000, options.frames);
        } else if (arg == "--timelapse") {
            // The upper limit is one day, 86,400,000 ms, which still fits an int.
            ok = parseInt(value, 0, 24 * 3600 * 1000, options.timeLapseMs);
        } else if (arg == "--method") {
            ok = parseInt(value, 0, 1, options.method);
        } else if (arg == "--size") {
            const std::string text = value;
            const auto x = text.find('x');
            // For "800x600" x is 3, giving "800" and "600". For "800x" the second part is empty
            // and parseInt refuses it.
            ok = x != std::string::npos &&
                 parseInt(std::string_view(text).substr(0, x), 1, 4096, options.width) &&
                 parseInt(std::string_view(text).substr(x + 1), 1, 4096, options.height);
        } else if (arg == "--drift") {
            // Both numbers must convert: "1.5,-0.2" gives 2, a lone "3" gives 1 and is refused.
            ok = std::sscanf(value, "%lf,%lf", &options.driftX, &options.driftY) == 2;
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "nightjar-capture: bad or incomplete option " << arg << "\n";
            printUsage();
            return 2;
        }
    }
    return 0;
}

// The capture files of numbers [first, end) that are on disk.
int filesWritten(const nj::common::CaptureSettings& settings, bool colour, int first) {
    int written = 0;
    std::error_code error;
    // The end is the settings' current fileNumber, so this must run after the capture has moved it
    // on.
    for (int number = first; number < settings.fileNumber; ++number) {
        char name[32];
        // Three digits are a minimum: 7 becomes "007", 1234 stays "1234".
        std::snprintf(name, sizeof name, "%03d", number);
        const std::string stem = settings.imageDirectory + settings.fileNamePrefix + name;
        // A colour image counts once, by its red file. With the error code argument a failed
        // lookup counts as absent instead of throwing.
        if (std::filesystem::exists(stem + (colour ? "(red).fit" : ".fit"), error)) ++written;
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = parseOptions(argc, argv, options)) return code < 0 ? 0 : code;

    std::error_code error;
    // A failure here does not stop the run; it shows up later as images missing from the count.
    std::filesystem::create_directories(options.directory, error);
    const std::string directory = std::filesystem::absolute(options.directory, error).string();

    // The log and the view are built from the host, so it is declared first and destroyed last.
    nj::app::ConsoleHost host(std::cout);
    nj::app::FileStatusLog log(nj::app::defaultLogPath(argv[0]), host);
    // Set afterwards because the log itself needs the host to be constructed.
    host.setLogFile(&log);

    nj::app::CNightjarView view(host);
    view.captureSettings.imageDirectory = directory;
    // Without --prefix the view keeps the prefix it already has.
    if (!options.prefix.empty()) view.captureSettings.fileNamePrefix = options.prefix;
    view.captureSettings.totalImages = options.images;
    view.captureSettings.framesPerImage = options.frames;
    view.captureSettings.timeLapseMs = options.timeLapseMs;
    view.captureSettings.captureMethod = static_cast<nj::common::CaptureMethod>(options.method);
    view.image.colourImages = options.colour;

    // Configure the simulator fully before connecting: the move below leaves this pointer null.
    auto simulator = std::make_unique<nj::sources::SimulatorSource>(host, host);
    simulator->setFrameSize(options.width, options.height);
    simulator->setColour(options.colour);
    simulator->setDrift(options.driftX, options.driftY);
    if (!view.connectSource(std::move(simulator))) return 1;

    // Remember the number before starting. If it goes from 1 to 4, files 001, 002 and 003 are
    // looked for.
    const int firstNumber = view.captureSettings.fileNumber;
    view.runCommand(nj::capture::captureStartKey);
    // A start that was refused leaves nothing running, so there is no sequence to wait for.
    if (!view.capture.running()) return 1;
    host.runUntilNoTimers();
    // Messages along the way are warnings unless images went missing.
    const int written = filesWritten(view.captureSettings, options.colour, firstNumber);

    std::cout << "Captured " << written << " image(s) of " << options.frames << " frame(s) into "
              << directory << "\n"
              << "Last file: " << view.lastFileText << "\n"
              << "Log: " << log.path() << "\n";
    // The exit code rests on files found on disk, not on messages shown during the run.
    if (written < options.images) {
        std::cerr << "nightjar-capture: only " << written << " of " << options.images
                  << " image(s) were written\n";
        return 1;
    }
    return 0;
}
