// Script commands that analyse the image or a series of FITS files.
#include "calibration/analysiscommands.h"
#include "calibration/histogramreport.h"
#include "calibration/starfinder.h"
#include "scripting/rangecommands.h"
#include "scripting/scriptarguments.h"
#include "scripting/scripthandlers.h"

namespace nj::scripting::handlers {

namespace {

constexpr const char* noImageText = "There is no image to analyse.  Check the script file.";
constexpr const char* noWindowText =
    "No window has been defined for finding stars in window.\nCommand ignored.";
// Added to the star count so that one integer carries both the count and the wish to search only
// in the window.
constexpr int windowedMode = 1000;

// Does nothing when the report was written, so callers can pass the result on without testing it
// first.
void reportWriteFailure(ScriptRun& run, bool written, const std::string& path) {
    if (!written) run.message("The report could not be written to " + path);
}

// Shared by the two commands that work on the current image. The arguments are checked first, then
// the window, then the image; the first check that fails gives the message and ends the command
// before any report is written.
void findStarsInto(ScriptRun& run, const char* usage, bool windowed) {
    const std::optional<StarsAndName> request = readStarsAndName(run.argument);
    if (!request) {
        run.message(usage);
        return;
    }
    // Stays empty for a search without a window, and findStars() is then given no window at all.
    std::optional<calibration::StarWindow> window;
    if (windowed) {
        window = run.c.ops.starWindow();
        if (!window) {
            run.message(noWindowText);
            return;
        }
    }
    if (!run.c.image.meta.imageValid) {
        run.message(noImageText);
        return;
    }
    const calibration::StarReport report = calibration::findStars(
        run.c.image, request->count, window, run.c.lastFileText, request->name, false);
    reportWriteFailure(run, report.written, request->name);
    if (report.written) run.c.host.statusLog(calibration::starsLogLine);
}

// Shared by the two commands that work on a range of files. It does not ask for a valid current
// image, as findStarsInto() does.
void findStarsOverRange(ScriptRun& run, const char* usage, bool windowed) {
    const std::optional<StarsAndName> request = readStarsAndName(run.argument);
    if (!request) {
        run.message(usage);
        return;
    }
    // The window is only tested for here and not passed on; the range function learns of it
    // through the mode number.
    if (windowed && !run.c.ops.starWindow()) {
        run.message(noWindowText);
        return;
    }
    // A request for 20 stars goes out as 20, or as 1020 when it is limited to the window. The
    // qualified name picks the range function of the outer namespace, not the handler of the same
    // name below.
    scripting::analyseRange(run.c, request->name,
                            windowed ? request->count + windowedMode : request->count);
}

}  // namespace

// The whole argument is the path of the report; success is logged only after the write has been
// confirmed.
void analyse(ScriptRun& run) {
    if (!run.c.image.meta.imageValid) {
        run.message(noImageText);
        return;
    }
    const bool written =
        calibration::writeHistogram(run.c.image, run.c.lastFileText, run.argument, false);
    reportWriteFailure(run, written, run.argument);
    if (written) run.c.host.statusLog(calibration::histogramLogLine);
}

// Passes 0 in the place where the star commands pass their count.
void analyseRange(ScriptRun& run) {
    scripting::analyseRange(run.c, run.argument, 0);
}

void findStars(ScriptRun& run) {
    findStarsInto(run, "findstars: requires number-of-stars <space> filename.\nCommand ignored.",
                  false);
}

void findStarsRange(ScriptRun& run) {
    findStarsOverRange(
        run, "findstarsrange: requires number-of-stars <space> filename range.\nCommand ignored.",
        false);
}

void findStarsInWindow(ScriptRun& run) {
    findStarsInto(run,
                  "findstarsinwindow: requires number-of-stars <space> filename.\nCommand ignored.",
                  true);
}

void findStarsInWindowRange(ScriptRun& run) {
    findStarsOverRange(run,
                       "findstarsinwindowrange: requires number-of-stars <space> filename "
                       "range.\nCommand ignored.",
                       true);
}

// The runner's abort check goes along with the range, which the analysing range commands do not
// pass.
void fullProcess(ScriptRun& run) {
    scripting::processRange(run.c, run.argument, run.runner.abortRequested);
}

}  // namespace nj::scripting::handlers
