#pragma once
// The "&AVI" command: records live video of the connected source into an
// AVI file for a chosen time, with a countdown in the window title.
#include <ctime>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/prompts.h"

namespace nj::sources {
class FrameSource;
}

namespace nj::capture {

struct AviFilePropertiesDialog : host::DialogModel {
    static constexpr std::string_view durationLabel = "AVI file duration";
    static constexpr std::string_view frameRateLabel = "AVI frame rate";
    static constexpr double minFrameRate = 0.1;
    static constexpr double maxFrameRate = 25.0;
    int durationSeconds = 0;
    double frameRateHz = 0.0;
    std::string_view caption() const override { return "AVI file properties"; }
};

// The sequence-capture parameters a capture driver keeps between recordings.
struct SequenceCaptureParameters {
    int timeLimitSeconds = 10;
    int microSecPerFrame = 66667;  // 15 frames per second
};

inline constexpr const char* normalWindowTitle =
    "Nightjar - image capture application from Tarnhill";

class AviRecordingCommand {
  public:
    explicit AviRecordingCommand(host::Host& host) : host_(host) {}

    // The command is offered while a VfW or WDM source is connected.
    static bool enabled(const sources::FrameSource* source);

    // Runs the command with a VfW-kind source: file dialog, properties
    // dialog, then the recording at the entered rate with the countdown, in
    // a wait that keeps the window alive and returns when the time is up or
    // Escape is pressed.
    void run(sources::FrameSource& source, const std::string& imageDirectory);
    // The recording itself, as the script asks for it: seconds at the rate
    // into path, with the countdown. Without a source that records (none, or
    // not of the VfW kind) only the countdown runs.
    void record(sources::FrameSource* source, const std::string& path, int seconds,
                double frameRateHz);
    // The stop keys: a running recording ends now and keeps what it has.
    void requestAbort() { abortRequested_ = true; }

    // A tick of a window timer. While the countdown is on, timer 1 belongs
    // to it: true then, and the capture step must not run.
    bool onTimer(int id);

    bool aviCountdownActive = false;
    std::time_t aviCountdownEnd = 0;
    SequenceCaptureParameters parameters;

  private:
    // The countdown and the feeding of the recording until the time is up
    // or a stop key; false when the recording could not start.
    void recordAndCount(sources::FrameSource* source, const std::string& path, int seconds);
    host::Host& host_;
    bool abortRequested_ = false;
};

}  // namespace nj::capture
