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

class WaitCursor {
  public:
    explicit WaitCursor(host::Window& window) : window_(window) { window_.pushWaitCursor(); }
    ~WaitCursor() { window_.popWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    host::Window& window_;
};

}  // namespace

void analyseImageCommand(const AnalysisCommandContext& c) {
    const std::string path = reportPath(c, histogramFileName);
    bool written = false;
    {
        const WaitCursor wait(c.host);
        written = writeHistogram(c.image, c.lastFileText, path, false);
    }
    showReport(c, written, path, histogramFileName);
    c.host.statusLog(histogramLogLine);
}

void findStarsCommand(const AnalysisCommandContext& c, bool askCount) {
    int wanted = 16;
    if (askCount) {
        StarCountDialog dialog;
        if (!c.host.runDialog(dialog)) return;
        wanted = dialog.count;
    }
    const std::string path = reportPath(c, starFileName);
    StarReport report;
    {
        const WaitCursor wait(c.host);
        report = findStars(c.image, wanted, std::nullopt, c.lastFileText, path, false);
    }
    showReport(c, report.written, path, starFileName);
    c.host.statusLog(starsLogLine);
}

CommandRule analysisRule(const imagefiles::WorkingImage& image) {
    return {image.meta.imageValid, false};
}

}  // namespace nj::calibration
