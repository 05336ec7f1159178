/*
 * Stamps the label into the current image, exports it as BMP or JPEG and hands the file to the
 * session on a worker thread. ftpBusy_ stays set from the start of an upload until collect() has
 * taken the result and, when no capture runs, the session has been closed as well. The session
 * takes one call at a time, and this flag keeps a new upload from overlapping either step. The
 * caller has to keep calling collect(), or the uploader stays busy.
 */
#include "remote/ftpupload.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/capturesettings.h"
#include "common/textformat.h"
#include "imagefiles/bmpexport.h"
#include "imagefiles/jpegexport.h"
#include "remote/labelfont.h"

namespace nj::remote {

namespace {

// Refuses names that could lead out of the export directory, and names with control characters.
bool plainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Where char is signed, bytes of UTF-8 letters are negative and without the cast would
        // count as below 0x20.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

}  // namespace

// Title "Moon" at 21:04:09 gives "Moon 21:04:09". Without the time tag the blank stays at the end;
// with neither, the label is empty and the caller draws nothing.
std::string ftpLabel(const FtpSettings& settings, const host::WallTime& now) {
    std::string label = settings.ftpTitle;
    if (!label.empty()) label += ' ';
    if (settings.ftpTimeTag) {
        std::tm local{};
        const std::time_t seconds = now.seconds;
        localtime_r(&seconds, &local);
        label += common::format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    }
    return label;
}

std::string ftpLocalName(const FtpSettings& settings) {
    return settings.ftpFileName + (settings.ftpFormat == 0 ? ".bmp" : ".jpg");
}

FtpUploader::FtpUploader(FtpUploadContext context, FtpSessionFactory factory)
    : c_(std::move(context)) {
    // The session gets a reference to cancel_, which is declared before session_ and so outlives
    // it.
    session_ = factory ? factory(cancel_) : makeCurlFtpSession(cancel_);
}

FtpUploader::~FtpUploader() {
    // The flag has to be set before the wait, which would otherwise last until the transfer ends
    // by itself. The wait keeps the session alive while the worker uses it.
    cancel_ = true;
    if (job_.valid()) job_.wait();
}

void FtpUploader::uploadCurrentImage(int& blackLevel, int& whiteLevel) {
    if (ftpBusy_) return;
    ftpPending = false;
    host::Host& host = c_.host;
    const std::string label = ftpLabel(c_.settings, host.wallClock());
    if (!label.empty()) drawLabel(c_.image, label, whiteLevel);

    const std::string name = ftpLocalName(c_.settings);
    if (!plainFileName(c_.settings.ftpFileName)) {
        host.statusLog("FTP file name \"" + c_.settings.ftpFileName +
                       "\" is not a plain file name; nothing exported");
        // The empty path still starts a job, so collect() finishes this request in the usual way
        // and can close a session left open.
        putFile({});
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(c_.exportDirectory, error);
    const std::string path = common::withTrailingSeparator(c_.exportDirectory) + name;
    // Format 0 writes BMP and anything else JPEG, the same split as in ftpLocalName(), so
    // extension and content agree.
    const bool written =
        imagefiles::exportableImage(c_.image) &&
        (c_.settings.ftpFormat == 0
             ? imagefiles::writeBmp(c_.image, path, blackLevel, whiteLevel, host)
             : imagefiles::writeJpeg(c_.image, path, blackLevel, whiteLevel, host));
    // An old file of the same name is not sent again in place of this image.
    putFile(written ? path : std::string());
}

void FtpUploader::putFile(const std::string& localPath) {
    if (ftpBusy_) return;
    ftpBusy_ = true;
    FtpUploadJob job;
    job.server = c_.settings.ftpServer;
    job.user = c_.settings.ftpUser;
    job.password = c_.settings.ftpPassword;
    job.directory = c_.settings.ftpDirectory;
    job.localPath = localPath;
    job.remoteName = std::filesystem::path(localPath).filename().string();
    job.requireTls = c_.settings.ftpRequireTls;
    // The worker gets this pointer and its own copy of the job, so the settings may change during
    // the transfer.
    FtpSession* session = session_.get();
    job_ = std::async(std::launch::async, [session, job] { return session->upload(job); });
}

void FtpUploader::startClose() {
    closing_ = true;
    FtpSession* session = session_.get();
    job_ = std::async(std::launch::async, [session] {
        session->close();
        return FtpOutcome{};
    });
}

bool FtpUploader::collect() {
    if (!job_.valid()) return ftpBusy_;
    if (job_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
    const FtpOutcome outcome = job_.get();
    // The job was the one from startClose(); its empty outcome is not reported.
    if (closing_) {
        closing_ = false;
        ftpConnected_ = false;
        ftpBusy_ = false;
        return false;
    }
    ftpConnected_ = outcome.connected;
    report(outcome);
    // ftpBusy_ stays set across the close, and later calls wait for that job. An unset
    // captureRunning counts as no capture.
    if (ftpConnected_ && !(c_.captureRunning && c_.captureRunning())) {
        startClose();
        return true;
    }
    ftpBusy_ = false;
    return false;
}

void FtpUploader::report(const FtpOutcome& outcome) {
    host::Host& host = c_.host;
    if (outcome.failedAt != FtpStage::none) host.statusLog("FTP: " + outcome.detail);
    // An unattended night is not held up by a box that nobody closes: the
    // next image tries again.
    const bool quietly = host.unattended() || (c_.scriptRunning && c_.scriptRunning());
    auto connectionError = [&](const char* text) {
        const std::string message = common::format(text, outcome.code);
        if (!quietly) {
            host.message(message);
            return;
        }
        host.setWindowTitle(message);
        host.statusLog("FTP: " + message + "; tried again with the next image");
        host.consoleLine("FTP: " + message);
    };
    switch (outcome.failedAt) {
        case FtpStage::none:
            break;
        case FtpStage::session:
            connectionError("Error %d in opening Internet session");
            break;
        case FtpStage::connect:
            connectionError("Error %d in connecting to FTP server");
            break;
        case FtpStage::directory:
            connectionError("Error %d in setting FTP directory");
            break;
        case FtpStage::send:
            // Only the caption: an unattended capture is not stopped by a dialog.
            host.setWindowTitle(common::format("Error %d in sending file to server", outcome.code));
            break;
    }
}

}  // namespace nj::remote
