#pragma once
// The autoguider: during a capture it keeps the guide star where the user
// put it. After each image it measures the star's shift against the
// reference patch and drives the mount with a timed impulse per axis, over
// the parallel port's relays or as serial mount commands.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/capturehooks.h"
#include "guiding/guidesettings.h"
#include "guiding/guidestarsearch.h"
#include "guiding/guidewatch.h"
#include "guiding/indimount.h"
#include "guiding/mountsender.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "ports/serialstream.h"

namespace nj::guiding {

// How the autoguider reaches the mount; the view implements it over its
// ports.
class GuidePorts {
  public:
    virtual ~GuidePorts() = default;
    // The relay pattern to the parallel guide port, merged with the camera
    // bits; false when the port failed (no access is not a failure).
    virtual bool writeRelays(std::uint8_t guideState) = 0;
    virtual bool relayAccessNeedsUnlock() = 0;
    virtual bool unlockRelayAccess() = 0;
    // The mount's serial port (shared with scripts); null when none is open.
    virtual ports::SerialStream* mountPort() = 0;
    // Opens COMn as the mount's port; false (with the message shown) on failure.
    virtual bool openMountPort(int comNumber) = 0;
    virtual void closeMountPort() = 0;
    // The INDI telescope the settings name, connected unless it is; null
    // when it does not answer (or there is none).
    virtual IndiMount* connectIndiMount() { return nullptr; }
};

// Guiding state; lengths are milliseconds or frames.
struct GuideState {
    bool autoguideOn = false;
    std::uint8_t guideState = 0;  // relay pattern last requested
    std::optional<capture::ReferencePatch> reference;
    int raPulseLength = 100;
    int decPulseLength = 100;
    int raPulseLeft = 0;
    int decPulseLeft = 0;
    int lastRaSign = 0;
    int lastDecSign = 0;
    std::uint8_t pendingRaState = 0;
    int lastGuideDx = 0;
    int lastGuideDy = 0;
};

// The correction for a measured shift: the text to send, the x and y axis
// commands, and the impulses.
struct GuideCorrection {
    std::string text;
    int sx = 0;
    int sy = 0;
};

inline constexpr const char* guidePortFailedMessage =
    "The guide port stopped working. Guiding has been switched off; the capture goes on.";

class Autoguider {
  public:
    Autoguider(host::Host& host, GuideSettings& settings, GuidePorts& ports);

    GuideState state;
    // While a capture runs, faults are shown without stopping it for an
    // answer; false when not shown that way (a message box is used).
    std::function<bool(const std::string&)> showWithoutWaiting;

    // "&Autoguide": toggles guiding, readying the relays of a parallel port.
    void toggleAutoguide();
    // Start of a capture sequence: impulses reset, a serial port opened and stopped.
    void startGuiding();
    // End of the sequence (also after an abort): relays at rest, or the mount
    // stopped and the serial port closed.
    void stopGuiding();
    // The reference chosen after the first image.
    void useReference(const capture::ReferencePatch& patch);
    // After each later image: measure, choose and send the correction; in
    // milliseconds the impulse is timed here.
    void guideImageStep(const imagefiles::WorkingImage& image,
                        const std::vector<std::int32_t>* dark, int framesPerImage);
    // Once per captured frame: impulses counted in frames run down.
    void guideFrameStep();
    // Measures and chooses (shift given), adapting the impulse lengths.
    GuideCorrection chooseCorrection(int bx, int by, int framesPerImage);
    // A settings change (setup confirmed): relays back to their rest value.
    void settingsChanged() { state.guideState = settings_.restState(); }
    bool sessionActive() const { return session_; }

  private:
    void sendCorrection(const GuideCorrection& correction);
    void timeMilliseconds();
    void send(const std::string& commandTemplate);
    void stop() { send(settings_.guideCommands.slot[slotStop]); }
    void writeRelays();
    void releaseX();
    void releaseY();
    void waitMs(int ms);
    bool serialOpen();
    // An INDI mount: the correction as timed guide pulses, which the
    // telescope times itself; in milliseconds the step waits until they
    // end, in frames each runs the frames counted at the measured frame
    // time. Every pulse the telescope does not answer is reported as an
    // unacknowledged command.
    void indiCorrection(const GuideCorrection& correction);
    IndiRequest indiPulse(Compass direction, int length);
    void indiAwait(const std::vector<IndiRequest>& requests, int pulseMs);
    int indiPulseMs(int length) const;
    // The port failed: reported once, guiding off, the mount stopped where
    // the port still works, the relays released.
    void portFailed();
    void show(const std::string& text);
    // Logged, and shown in the caption while a capture runs; never a box
    // that would hold the capture.
    void notice(const std::string& text);

    host::Host& host_;
    GuideSettings& settings_;
    GuidePorts& ports_;
    MountFaultReporter reporter_;
    GuideWatch watch_{guideSearchRange};
    bool session_ = false;       // a capture with guiding is running
    bool openedSerial_ = false;  // the session opened the mount's port
    bool failureReported_ = false;
    bool failed_ = false;
    IndiMount* indi_ = nullptr;      // the session's INDI mount, when connected
    Compass indiX_ = Compass::east;  // the directions of the correction now running
    Compass indiY_ = Compass::north;
    std::int64_t lastFrameMs_ = -1;  // process clock of the last frame step
    int frameMs_ = 0;                // the time between the last two frame steps
};

}  // namespace nj::guiding
