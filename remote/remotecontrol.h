#pragma once
// Remote control and outputs as the view holds them: clipboard control, the
// shell command after each frame, the external port and the FTP upload of
// each image, with their settings and what a capture sequence asks of them.
#include <functional>
#include <string>

#include "common/capturesettings.h"
#include "common/longexposuresettings.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "remote/clipboardcontrol.h"
#include "remote/ftpupload.h"
#include "remote/remotesettings.h"
#include "remote/shellcommand.h"

namespace nj::remote {

// How often finished transfers and program output are picked up.
inline constexpr int backgroundPollMs = 100;

struct RemoteContext {
    host::Host& host;
    common::CaptureSettings& capture;
    common::LongExposureSettings& longExposure;
    imagefiles::WorkingImage& image;
    std::function<void()> startCapture;    // as "&Start" does
    std::function<bool()> abortRequested;  // the stop keys were pressed
    std::function<bool()> captureRunning;  // a capture sequence runs
    std::function<bool()> scriptRunning;   // a script runs
    // The display levels, brought up to date for the current image; the
    // upload exports with them and stamps its label with the white level.
    std::function<std::pair<int*, int*>()> displayLevels;
    std::string starterPath;                  // njstarter beside the program
    std::string exportDirectory;              // where the uploaded file is written
    FtpSessionFactory ftpSessions = nullptr;  // the real client when empty
};

class RemoteControl {
  public:
    explicit RemoteControl(RemoteContext context);

    RemoteSettings settings;

    // What the capture sequence asks at its start and after each frame and image.
    void sequenceStarted();
    void frameTaken();
    void imageFinished();
    // Script > Shell > Test.
    void shellTest();
    // "ftpcurrent:": publishes the current image now.
    void uploadCurrentImage();

    // Timers 3 and 4 of clipboard control, and the background timer.
    bool onTimer(int id);
    // Escape: ends the start delay of a control text.
    bool onEscape() { return clipboard_.endDelayEarly(); }

    ClipboardControl& clipboard() { return clipboard_; }
    ShellCommand& shellCommand() { return shell_; }
    FtpUploader& uploader() { return uploader_; }

  private:
    void keepPolling();
    void uploadIfPending();

    RemoteContext c_;
    ClipboardControl clipboard_;
    ShellCommand shell_;
    FtpUploader uploader_;
};

}  // namespace nj::remote
