/*
 * Runs the image analyses from start to finish: ask for what is needed, write a report into the
 * image folder, then open it for the user. The star search also stores its result in the shared
 * markers and requests a redraw. Cancelling the count dialog or the window choice returns before
 * any report is written.
 */
#include "calibration/analysiscommands.h"

#include <filesystem>

#include "calibration/analysisdialogs.h"
#include "calibration/histogramreport.h"
#include "calibration/starfinder.h"
#include "imagefiles/fitsfilewrite.h"

namespace nj::calibration {

namespace {

std::string reportPath(const AnalysisCommandContext& c, const char* name) {
    return (std::filesystem::path(c.imageDirectory) / name).string();
}

// A report that could not be written is said so; one that was written is
// opened, or its name given when no viewer starts.
void showReport(const AnalysisCommandContext& c, bool written, const std::string& path,
                const char* name) {
    if (!written) {
        c.host.message(imagefiles::writeErrorText);
    } else if (!c.host.openDocument(path)) {
        c.host.message(std::string(reportSentPrefix) + name);
    }
}

// Ties the wait cursor to a scope, so that it is popped on every way out, exceptions included.
// Copying is barred because a second destructor would pop it twice.
class WaitCursor {
  public:
    explicit WaitCursor(host::Window& window) : window_(window) { window_.pushWaitCursor(); }
    ~WaitCursor() { window_.popWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    host::Window& window_;
};

// The user clicks the centre of the search window on the image as it is,
// without the dark; empty when the wait ends without a click.
std::optional<StarWindow> chooseStarWindow(const AnalysisCommandContext& c) {
    const StarWindowChoice& choice = c.window;
    // The dark goes before the image is shown, so the user picks from the picture without it.
    discardDark(choice.calibration);
    if (choice.showImage) choice.showImage();
    choice.interactionMode = host::modeAlignmentRegion;
    const host::PointerEvent click =
        c.host.waitForClick(host::modeAlignmentRegion, starWindowWaitMs);
    // The mode is restored before the answer is examined, so a cancelled wait also leaves the view
    // idle.
    choice.interactionMode = host::modeIdle;
    c.host.requestRedraw(host::redrawFull);
    if (click.answer != host::PointerAnswer::press) return std::nullopt;
    c.markers.windowX = click.x;
    c.markers.windowY = click.y;
    // The half sizes are references and are read only now, after the wait, so a change made
    // meanwhile counts.
    return StarWindow{click.x, click.y, choice.halfWidth, choice.halfHeight};
}

}  // namespace

void analyseImageCommand(const AnalysisCommandContext& c) {
    const std::string path = reportPath(c, histogramFileName);
    bool written = false;
    {
        // The inner scope ends the wait cursor before showReport can put up a message.
        const WaitCursor wait(c.host);
        written = writeHistogram(c.image, c.lastFileText, path, false);
    }
    showReport(c, written, path, histogramFileName);
    c.host.statusLog(histogramLogLine);
}

void findStarsCommand(const AnalysisCommandContext& c, bool askCount, bool windowed) {
    // Stays 16 unless the dialog is accepted with another count.
    int wanted = 16;
    if (askCount) {
        StarCountDialog dialog;
        if (!c.host.runDialog(dialog)) return;
        wanted = dialog.count;
    }
    std::optional<StarWindow> window;
    if (windowed) {
        window = chooseStarWindow(c);
        if (!window) return;
    }
    const std::string path = reportPath(c, starFileName);
    StarReport report;
    {
        const WaitCursor wait(c.host);
        report = findStars(c.image, wanted, window, c.lastFileText, path, false);
    }
    // The markers are filled before the redraw is requested, and even when the report could not be
    // written.
    markStars(c.markers, report.search);
    c.host.requestRedraw(host::redrawFull);
    showReport(c, report.written, path, starFileName);
    c.host.statusLog(windowed ? windowStarsLogLine : starsLogLine);
}

CommandRule analysisRule(const imagefiles::WorkingImage& image) {
    return {image.meta.imageValid, false};
}

}  // namespace nj::calibration
