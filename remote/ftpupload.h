#pragma once
// Publishing the current image by FTP: the label is stamped into the image,
// the image is exported under the fixed name and sent. The transfer runs on
// a worker thread that does nothing else; its result is picked up on the
// caller's thread by collect(), so the window never waits for the network.
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "remote/ftpsession.h"
#include "remote/ftpsettings.h"

namespace nj::remote {

struct FtpUploadContext {
    host::Host& host;
    FtpSettings& settings;
    imagefiles::WorkingImage& image;
    // A capture sequence is running: the session then stays open.
    std::function<bool()> captureRunning;
    // Where the exported file is written before it is sent (made when missing).
    std::string exportDirectory;
    // A script runs: connection errors then go to the caption and the log
    // instead of a message box, as they do when nobody is at the window.
    std::function<bool()> scriptRunning = nullptr;
};

using FtpSessionFactory = std::function<std::unique_ptr<FtpSession>(const std::atomic<bool>&)>;

// The label: the title and a blank when there is a title, then the local
// time "%02d:%02d:%02d" when the time tag is on.
std::string ftpLabel(const FtpSettings& settings, const host::WallTime& now);
// "filename.bmp" for format 0, "filename.jpg" otherwise.
std::string ftpLocalName(const FtpSettings& settings);

class FtpUploader {
  public:
    // The real client when no factory is given.
    explicit FtpUploader(FtpUploadContext context, FtpSessionFactory factory = nullptr);
    // Ends a transfer in progress soon and closes the session.
    ~FtpUploader();
    FtpUploader(const FtpUploader&) = delete;
    FtpUploader& operator=(const FtpUploader&) = delete;

    // After each image while enabled, and "ftpcurrent:".
    void requestUpload() { ftpPending = true; }
    // Stamps the label with the white level, exports with the display levels
    // and starts sending. Does nothing while a transfer is busy (the request
    // then stays pending).
    void uploadCurrentImage(int& blackLevel, int& whiteLevel);
    // Starts sending one file (nothing is sent when it does not exist).
    void putFile(const std::string& localPath);
    // Picks up a finished transfer: messages, caption, closing the session
    // when no capture runs. True while a transfer is still busy.
    bool collect();

    bool busy() const { return ftpBusy_; }
    bool connected() const { return ftpConnected_; }
    bool ftpPending = false;

  private:
    void report(const FtpOutcome& outcome);
    void startClose();

    FtpUploadContext c_;
    std::atomic<bool> cancel_{false};
    std::unique_ptr<FtpSession> session_;
    std::future<FtpOutcome> job_;
    bool ftpBusy_ = false;
    bool ftpConnected_ = false;
    bool closing_ = false;
};

}  // namespace nj::remote
