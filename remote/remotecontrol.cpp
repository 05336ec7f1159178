/*
 * Connects the events of a capture sequence to the shell command and the FTP upload, and hands
 * timer ticks to the part that waits for them. Work that goes on after its call starts the
 * background timer through keepPolling. onTimer then collects results, sends an upload that is
 * still pending, and stops the timer once neither the uploader nor the shell has anything left.
 */
#include "remote/remotecontrol.h"

namespace nj::remote {

// The context is moved into c_ first, so the other initialisers read c_ and not the emptied
// parameter.
RemoteControl::RemoteControl(RemoteContext context)
    : c_(std::move(context)),
      clipboard_({.host = c_.host,
                  .capture = c_.capture,
                  .longExposure = c_.longExposure,
                  .objectName = c_.image.meta.objectName,
                  .startCapture = c_.startCapture,
                  .abortRequested = c_.abortRequested,
                  .captureRunning = c_.captureRunning}),
      shell_(c_.host, settings.shell, c_.starterPath),
      uploader_({.host = c_.host,
                 .settings = settings.ftp,
                 .image = c_.image,
                 .captureRunning = c_.captureRunning,
                 .exportDirectory = c_.exportDirectory,
                 .scriptRunning = c_.scriptRunning},
                c_.ftpSessions) {}

void RemoteControl::keepPolling() {
    c_.host.startTimer(host::backgroundTimer, backgroundPollMs);
}

void RemoteControl::frameTaken() {
    if (!settings.shell.shellEnabled) return;
    shell_.runAfterFrame();
    keepPolling();
}

void RemoteControl::shellTest() {
    shell_.runFromMenu();
    keepPolling();
}

// Not at the end of the last one: the hook of its last frame comes after that.
void RemoteControl::sequenceStarted() {
    shell_.captureStarted();  // this capture reports a failing command again
}

void RemoteControl::imageFinished() {
    if (!settings.ftp.ftpEnabled) return;
    uploader_.requestUpload();
    uploadIfPending();
}

// Unlike imageFinished, this does not ask ftpEnabled, so an explicit request uploads even with the
// automatic upload off.
void RemoteControl::uploadCurrentImage() {
    uploader_.requestUpload();
    uploadIfPending();
}

void RemoteControl::uploadIfPending() {
    // While a transfer is busy the request stays pending, and onTimer tries again after collecting
    // it.
    if (!uploader_.ftpPending || uploader_.busy()) return;
    const auto [black, white] = c_.displayLevels();
    uploader_.uploadCurrentImage(*black, *white);
    keepPolling();
}

bool RemoteControl::onTimer(int id) {
    if (id != host::backgroundTimer) return clipboard_.onTimer(id);
    const bool transferring = uploader_.collect();
    // A request that came while the last transfer was busy goes out now.
    if (!transferring) uploadIfPending();
    const bool programs = shell_.collect();
    // busy() is asked again because uploadIfPending may just have started a new transfer.
    if (!uploader_.busy() && !programs) c_.host.stopTimer(host::backgroundTimer);
    return true;
}

}  // namespace nj::remote
