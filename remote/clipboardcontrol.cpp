#include "remote/clipboardcontrol.h"

namespace nj::remote {

void ClipboardControl::toggle() {
    host::Host& host = c_.host;
    if (externalControlOn_) {
        externalControlOn_ = false;
        queued_.reset();
        host.stopTimer(host::clipboardTimer);
        host.statusLog("Clipboard control disabled");
        return;
    }
    externalControlOn_ = true;
    // A control text left from before is discarded, not executed.
    takeControlText();
    host.startTimer(host::clipboardTimer, clipboardPollMs);
    host.statusLog("Clipboard control enabled");
}

bool ClipboardControl::onTimer(int id) {
    // The one-shot timer is claimed only during a start delay; at other times its tick falls
    // through and is reported as not ours.
    if (id == host::oneShotTimer && delaying_) {
        c_.host.stopTimer(host::oneShotTimer);
        c_.host.endModalLoop(host::waitTimeUp);
        return true;
    }
    if (id != host::clipboardTimer) return false;
    // A text that arrives during the start delay waits for the next poll after it.
    if (externalControlOn_ && !delaying_) pollClipboard();
    return true;
}

bool ClipboardControl::endDelayEarly() {
    if (!delaying_) return false;
    c_.host.stopTimer(host::oneShotTimer);
    // Gives the same result as the timer running out, so waitStartDelay leaves its loop and
    // execute goes on to the capture.
    c_.host.endModalLoop(host::waitTimeUp);
    return true;
}

std::optional<std::string> ClipboardControl::takeControlText() {
    std::optional<std::string> text = c_.host.clipboardText();
    // Any other text stays on the clipboard untouched. A control text is removed before it is run,
    // so the next poll does not find it again.
    if (!text || !isControlText(*text)) return std::nullopt;
    c_.host.emptyClipboard();
    return text;
}

void ClipboardControl::pollClipboard() {
    if (const std::optional<std::string> text = takeControlText()) {
        if (captureRunning()) {
            // Changing the prefix, counts or object of the running capture
            // would mix two requests in one series.
            queued_ = parseControlText(*text);
            c_.host.statusLog(requestQueuedText);
            return;
        }
        queued_.reset();  // the newer request wins
        execute(parseControlText(*text));
        return;
    }
    if (queued_ && !captureRunning()) {
        const ControlRequest request = std::move(*queued_);
        queued_.reset();
        execute(request);
    }
}

void ClipboardControl::execute(const ControlRequest& request) {
    host::Host& host = c_.host;
    for (const std::string& problem : request.problems)
        host.statusLog("External control: " + problem + "; ignored");

    if (request.exposureSeconds) {
        c_.longExposure.exposureMs = *request.exposureSeconds * 1000;
        if (!c_.longExposure.parallelControl && !c_.longExposure.serialControl)
            host.message(exposureNotEnabledText);
    }
    if (request.totalImages) c_.capture.totalImages = *request.totalImages;
    // Exposure time and image count are already set during the wait; the remaining settings follow
    // after it.
    if (request.delaySeconds && *request.delaySeconds > 0) waitStartDelay(*request.delaySeconds);
    if (request.timeLapseSeconds) c_.capture.timeLapseMs = *request.timeLapseSeconds * 1000;
    // Numbering restarts only when the prefix really changes, so repeated requests with the same
    // prefix do not reset the file number.
    if (request.prefix && *request.prefix != c_.capture.fileNamePrefix) {
        c_.capture.fileNamePrefix = *request.prefix;
        c_.capture.fileNumber = 0;
    }
    // Object name and FITS flag are overwritten by every request, unlike the optional settings
    // above.
    c_.objectName = request.objectName;
    c_.capture.saveFits = request.saveFits;
    c_.startCapture();
}

void ClipboardControl::waitStartDelay(int seconds) {
    host::Host& host = c_.host;
    delaying_ = true;
    host.setWindowTitle(delayCaption);
    if (host.startTimer(host::oneShotTimer, seconds * 1000)) {
        // Escape ends the wait through endDelayEarly(); an abort flag set
        // otherwise is seen at the next tick of any timer.
        while (!(c_.abortRequested && c_.abortRequested())) {
            // The modal loop may end for another reason; then the abort flag is checked and the
            // wait resumes on the same timer.
            if (host.runModalLoop() == host::waitTimeUp) break;
        }
    }
    host.stopTimer(host::oneShotTimer);
    delaying_ = false;
}

}  // namespace nj::remote
