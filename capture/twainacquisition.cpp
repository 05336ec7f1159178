// The SAC8 camera on a TWAIN (SANE) source: its exposure byte sequence and
// the acquisitions started by the press of the source's capture button.
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include "capture/capturesequence.h"
#include "capture/sac8fields.h"
#include "sources/framesource.h"

namespace nj::capture {

namespace {

constexpr int twainButtonMs = 20;
// A button timer that never ticks must not hold the capture.
constexpr int twainButtonLimitMs = 5000;

constexpr const char* firstFieldFile = "tempgrab.bmp";
constexpr const char* secondFieldFile = "tempgrab2.bmp";

// The whole bytes the camera's lines take, in the order of its sequence; the
// exposure byte depends on the amplifier, and each field has its own byte
// at the press of the capture button.
constexpr std::uint8_t sac8Reset = 0;
constexpr std::uint8_t sac8Arm = 39;
constexpr std::uint8_t sac8Rest = 55;
constexpr std::uint8_t sac8Integrate = 20;
constexpr std::uint8_t sac8AmpOffExposure = 48;
constexpr std::uint8_t sac8AmpOnExposure = 52;
constexpr std::uint8_t sac8FirstField = 53;
constexpr std::uint8_t sac8SecondField = 55;
constexpr int sac8ArmMs = 1;
constexpr int sac8SettleMs = 200;

}  // namespace

void CaptureSequence::sac8Exposure() {
    const common::LongExposureSettings& le = c_.longExposure;
    writeCameraState(sac8Reset);
    writeCameraState(sac8Arm);
    waitPlain(sac8ArmMs);
    writeCameraState(sac8Rest);
    waitPlain(sac8SettleMs);
    writeCameraState(sac8Integrate);
    writeCameraState(le.sac8AmpOff ? sac8AmpOffExposure : sac8AmpOnExposure);
    waitExposure(currentExposureMs());
    if (le.sac8AmpOff) writeCameraState(sac8AmpOnExposure);
    waitPlain(le.finaleMs);
    recordExposureSeconds();
}

// Two fields in two files: high-resolution mode with long exposure, into
// the image planes through the scratch file.
bool CaptureSequence::twainDualFrame() const {
    const sources::FrameSource* source = c_.hooks.frameSource();
    return source && source->kind() == common::SourceKind::twain &&
           c_.longExposure.sac8HighResolution && c_.longExposure.parallelControl &&
           c_.settings.captureMethod == common::CaptureMethod::scratchFile && !c_.drift.enabled;
}

// Timer 2 presses the source's capture button; the wait for the press keeps
// the window alive and a stop key presses at once. The camera's lines take
// the pattern of the field to read at the press.
bool CaptureSequence::pressTwainButton(std::uint8_t pattern, const char* timerFailure) {
    host::Host& host = c_.host;
    twainButtonPressed_ = false;
    if (!host.startTimer(host::twainButtonTimer, twainButtonMs)) {
        host.message(timerFailure);
        return false;
    }
    const std::int64_t giveUp = host.processClockMs() + twainButtonLimitMs;
    while (!twainButtonPressed_ && !abortRequested && host.processClockMs() < giveUp)
        host.pumpMessagesUntil(host.processClockMs() + twainButtonMs);
    host.stopTimer(host::twainButtonTimer);
    if (c_.longExposure.parallelControl) writeCameraState(pattern);
    return true;
}

// One acquisition into the named scratch file of the image directory, or
// kept in the source without a name (the clipboard method). A file an
// earlier frame left is removed first, so that a failed or skipped
// acquisition cannot pass an old picture off as this one.
bool CaptureSequence::acquireTwainFrame(sources::FrameSource& source, std::uint8_t pattern,
                                        const char* timerFailure, const char* fileName) {
    std::error_code error;
    if (fileName) std::filesystem::remove(imagePath(fileName), error);
    grabTried_ = true;
    grabbed_ = pressTwainButton(pattern, timerFailure) && source.grab();
    if (grabbed_ && fileName) source.saveFrameToFile(imagePath(fileName));
    return grabbed_;
}

// The frame of this step: one acquisition (the button pattern of the rest
// state), or the two fields of high-resolution mode with the moments around
// them.
void CaptureSequence::acquireTwain(sources::FrameSource& source) {
    if (!twainDualFrame()) {
        const bool toFile = c_.settings.captureMethod == common::CaptureMethod::scratchFile;
        acquireTwainFrame(source, sac8SecondField, "Unable to set timer",
                          toFile ? firstFieldFile : nullptr);
        return;
    }
    std::array<double, 3>& times = c_.image.meta.twainExposureTimes;
    times[0] = secondsSinceImageStart();
    if (!acquireTwainFrame(source, sac8FirstField, "Unable to set timer", firstFieldFile)) return;
    times[1] = secondsSinceImageStart();
    if (!acquireTwainFrame(source, sac8SecondField, "Unable to set timer second time",
                           secondFieldFile))
        return;
    times[2] = secondsSinceImageStart();
    twainTwoFiles_ = true;
}

// The first file's frame becomes the interleave of both fields; with
// "Alternate interlace" the two files trade places.
bool CaptureSequence::combineTwainFields(imagefiles::DibFrame& frame) {
    const std::string path = imagePath(secondFieldFile);
    imagefiles::DibReadResult second = imagefiles::readDibFile(path);
    if (second.status != imagefiles::DibReadStatus::ok) {
        logLine("Unable to read the captured frame " + path);
        return false;
    }
    const bool swap = c_.longExposure.sac8AlternateInterlace;
    std::optional<imagefiles::DibFrame> both =
        swap ? interleaveFields(second.frame, frame) : interleaveFields(frame, second.frame);
    if (!both) {
        logLine("The two fields of the frame differ in size: " + path);
        return false;
    }
    frame = std::move(*both);
    return true;
}

}  // namespace nj::capture
