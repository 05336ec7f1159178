#pragma once
// Clipboard control: while it is on, the clipboard is looked at once a
// second (timer 4); a control text found there is taken off, its switches
// are applied and a capture is started, after an optional start delay that
// runs on the one-shot timer 3. A running capture is never changed: a text
// that comes meanwhile waits (only the newest) until the capture has ended.
#include <functional>
#include <string>

#include "common/capturesettings.h"
#include "common/longexposuresettings.h"
#include "host/host.h"
#include "remote/controltext.h"

namespace nj::remote {

inline constexpr int clipboardPollMs = 1000;
inline constexpr const char* delayCaption = "External control - prestart delay in progress";
inline constexpr const char* exposureNotEnabledText =
    "External control has specified an exposure time but extended exposures are not enabled.";
inline constexpr const char* requestQueuedText =
    "External control: request queued until the capture ends";

struct ClipboardControlContext {
    host::Host& host;
    common::CaptureSettings& capture;
    common::LongExposureSettings& longExposure;
    std::string& objectName;
    // Starts a capture as "&Start" does.
    std::function<void()> startCapture;
    // The stop keys were pressed (ends the start delay early).
    std::function<bool()> abortRequested;
    // A capture sequence runs.
    std::function<bool()> captureRunning;
};

class ClipboardControl {
  public:
    explicit ClipboardControl(ClipboardControlContext context) : c_(std::move(context)) {}

    bool on() const { return externalControlOn_; }
    // The "External control" command and "toggleexternal:".
    void toggle();
    // Timer 4 polls while on; timer 3 ends the start delay. True when the
    // tick was ours.
    bool onTimer(int id);
    // Escape during the start delay: the capture starts at once.
    bool endDelayEarly();
    bool delaying() const { return delaying_; }

    // One look at the clipboard (a tick of timer 4); a request that waited
    // for the capture to end starts once it has.
    void pollClipboard();
    bool requestQueued() const { return queued_.has_value(); }
    // Applies a control text and starts the capture, after its delay.
    void execute(const ControlRequest& request);

  private:
    // The clipboard text when it is a control text, which is then taken off.
    std::optional<std::string> takeControlText();
    void waitStartDelay(int seconds);

    bool captureRunning() const { return c_.captureRunning && c_.captureRunning(); }

    ClipboardControlContext c_;
    bool externalControlOn_ = false;
    bool delaying_ = false;
    std::optional<ControlRequest> queued_;
};

}  // namespace nj::remote
