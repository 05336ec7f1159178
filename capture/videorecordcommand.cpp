/*
 * Records a source's frame stream into a video file while the window keeps handling messages.
 * run() shows the settings, clamps and stores them and builds a request. record() opens the
 * target, gives it to a recorder, starts the stream and then loops, showing the counts until the
 * recorder is over, a stop is requested, or the device is lost or stalls. requestStop() takes
 * effect only once that loop is about to run, since the flag is cleared just before it.
 */
#include "capture/videorecordcommand.h"

#include <algorithm>
#include <ctime>

#include "capture/avicapturecommand.h"
#include "common/textformat.h"
#include "sources/framesource.h"
#include "sources/videorecorder.h"

namespace nj::capture {

namespace {

constexpr int progressIntervalMs = 250;
// A device that sends nothing for this long has stalled for good.
constexpr double stallSeconds = 5.0;

struct Rates {
    double fps = 0;
    double megabytesPerSecond = 0;
};

// Averages over the recording so far. Since n frames span n - 1 intervals, 101 frames with 4
// seconds between first and last tick give 100 / 4 = 25 fps; the bytes are scaled by the same (n -
// 1) / n, so 101 MB give 25 MB/s. With fewer than two frames or no time between them both rates
// stay 0, which also avoids dividing by zero.
Rates ratesOf(const sources::RecorderCounts& c) {
    Rates r;
    const double span = static_cast<double>(c.lastTicks - c.firstTicks) /
                        static_cast<double>(sources::serTicksPerSecond);
    if (c.written > 1 && span > 0) {
        r.fps = static_cast<double>(c.written - 1) / span;
        r.megabytesPerSecond = static_cast<double>(c.bytesWritten) / 1e6 *
                               (static_cast<double>(c.written - 1) / c.written) / span;
    }
    return r;
}

}  // namespace

// Folder "/data", format 0, the default pattern and utcSeconds 0 give
// "/data/planet_1970-01-01T00-00-00.ser".
std::string videoFileName(const VideoRecordSettings& settings, const std::string& imageDirectory,
                          std::int64_t utcSeconds) {
    std::string folder = settings.folder.empty() ? imageDirectory : settings.folder;
    // An empty folder gets no slash, or the file would land in the root directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char name[512] = {};
    const std::string pattern = settings.namePattern.empty() ? "video" : settings.namePattern;
    // strftime returns 0 when the text does not fit and then leaves the buffer unspecified, so it
    // is emptied here and the next line falls back to "video". A pattern that expands to nothing
    // ends the same way.
    if (std::strftime(name, sizeof name, pattern.c_str(), &utc) == 0) name[0] = '\0';
    std::string base = name[0] ? name : "video";
    // A name, not a path: a pattern cannot leave the folder.
    std::replace(base.begin(), base.end(), '/', '_');
    return folder + base + (settings.format == 1 ? ".avi" : ".ser");
}

bool VideoRecordCommand::enabled(sources::FrameSource* source) {
    return source && source->isConnected() && source->frameStream() &&
           source->frameStream()->streamLayout().width > 0;
}

void VideoRecordCommand::run(sources::FrameSource* source, const std::string& imageDirectory) {
    VideoRecordDialog dialog;
    dialog.settings = settings;
    if (!host_.runDialog(dialog)) return;
    // Clamped before being stored, so that the kept settings and the request hold the same valid
    // values.
    dialog.settings.format = std::clamp(dialog.settings.format, 0, 1);
    dialog.settings.frameLimit =
        std::clamp(dialog.settings.frameLimit, 0, VideoRecordDialog::maxFrames);
    dialog.settings.secondsLimit =
        std::clamp(dialog.settings.secondsLimit, 0, VideoRecordDialog::maxSeconds);
    settings = dialog.settings;
    VideoRecordRequest request;
    request.frameLimit = settings.frameLimit;
    request.secondsLimit = settings.secondsLimit;
    request.format = settings.format;
    request.path = videoFileName(settings, imageDirectory, host_.wallClock().seconds);
    record(source, request);
}

bool VideoRecordCommand::record(sources::FrameSource* source, const VideoRecordRequest& request) {
    // The loop below pumps messages, so a command handled there could call in again while a
    // recording runs.
    if (recording_) return false;
    if (!enabled(source)) {
        host_.message(videoNoStreamText);
        return false;
    }
    sources::FrameStream& stream = *source->frameStream();
    const sources::StreamLayout layout = stream.streamLayout();
    host_.statusLog(recordVideoPrefix + request.path);
    sources::RecordingFile file;
    file.path = request.path;
    file.format =
        request.format == 1 ? sources::VideoFileFormat::avi : sources::VideoFileFormat::ser;
    const host::WallTime now = host_.wallClock();
    // Seconds and milliseconds are joined as microseconds: 2 s and 5 ms give 2005000.
    file.startUtcTicks = sources::serTicksFromUnixMicros(
        static_cast<std::int64_t>(now.seconds) * 1000000 + now.millis * 1000);
    std::unique_ptr<sources::RecordingTarget> target = sources::openRecordingTarget(file, layout);
    if (!target) {
        host_.message(common::format(videoCannotCreateText, request.path.c_str()));
        return false;
    }
    sources::RecorderLimits limits;
    limits.maxFrames = request.frameLimit;
    limits.maxSeconds = request.secondsLimit;
    sources::VideoRecorder recorder(std::move(target), layout, limits);
    // The recorder already owns the target, so it is finished here too before the refusal is
    // reported.
    if (!stream.startStream(recorder)) {
        recorder.finish();
        host_.message(videoNoStreamText);
        return false;
    }
    recording_ = true;
    stopRequested_ = false;
    bool stalled = false;
    bool lost = false;
    while (!recorder.over() && !stopRequested_) {
        // Pumping is what lets a stop request from the window arrive; the frame and time limits
        // are the recorder's own and show up through over().
        host_.pumpMessagesUntil(host_.processClockMs() + progressIntervalMs);
        const sources::RecorderCounts c = recorder.counts();
        const Rates r = ratesOf(c);
        host_.setWindowTitle(common::format(videoCaption, static_cast<long long>(c.written),
                                            static_cast<long long>(c.dropped), r.fps,
                                            r.megabytesPerSecond));
        host_.setStatusField(common::format(videoStatusField, static_cast<long long>(c.written),
                                            static_cast<long long>(c.dropped)));
        // A device that is gone says so at once; one that only stalls is
        // given stallSeconds.
        if (stream.streamLost()) {
            lost = true;
            break;
        }
        if (recorder.idleSeconds() > stallSeconds) {
            stalled = true;
            break;
        }
    }
    // The stream was started on this local recorder, so it must stop before the recorder is
    // finished and goes out of scope.
    stream.stopStream();
    // A device that went in the last moments, or that would not play again
    // for the window afterwards, is gone too.
    if (!source->isConnected() || source->deviceLost()) lost = true;
    const sources::AviStatus status = recorder.finish();
    recording_ = false;
    // Read again after finish(), because frames may have been written since the last pass of the
    // loop.
    const sources::RecorderCounts c = recorder.counts();
    const Rates r = ratesOf(c);
    host_.setWindowTitle(normalWindowTitle);
    host_.setStatusField("");
    const bool kept = status == sources::AviStatus::ok;
    host_.statusLog(common::format(videoTotalsLine, kept ? request.path.c_str() : "nothing kept",
                                   static_cast<long long>(c.written),
                                   static_cast<long long>(c.dropped), r.fps, r.megabytesPerSecond));
    // At most one message appears: a write failure takes precedence over a lost device, and a lost
    // device over a stall.
    if (c.writeFailed) {
        host_.message(common::format(videoDiskFullText, static_cast<long long>(c.written)));
    } else if (lost) {
        const std::string name = source->name();
        host_.statusLog(deviceLostPrefix + name);
        host_.message(
            common::format(videoDeviceLostText, name.c_str(), static_cast<long long>(c.written)));
    } else if (stalled) {
        host_.message(videoStalledText);
    }
    // Runs even when a write failure took the message. It comes last because the owner may let the
    // source go here, and source is used until just before.
    if (lost && sourceLost) sourceLost();
    return kept;
}

}  // namespace nj::capture
