#pragma once
// The one connected capture driver, whatever its kind.
#include <cstdint>
#include <optional>
#include <string>

#include "common/sourcekind.h"
#include "sources/avirecorder.h"
#include "sources/framestream.h"

namespace nj::common {
class ExposureCamera;
}

namespace nj::sources {

class LiveFrames;
class SimulatedSky;
class ConnectFormat;

enum class LiveVideoMode : int { none = 0, preview = 1, overlay = 2 };

// Largest frame area accepted from a VfW driver (1392 x 1040).
inline constexpr std::int64_t maxFramePixels = 1447680;

struct FrameSize {
    int width = 0;
    int height = 0;
};

// The driver's capability record.
struct SourceCapabilities {
    int deviceIndex = 0;
    bool hasOverlay = false;
    bool hasSourceDialog = false;
    bool hasFormatDialog = false;
    bool hasDisplayDialog = false;
    bool captureInitialised = false;
    bool suppliesPalettes = false;
};

class FrameSource {
  public:
    virtual ~FrameSource() = default;

    virtual common::SourceKind kind() const = 0;
    virtual std::string name() const = 0;

    virtual bool connect(int index) = 0;
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;
    virtual SourceCapabilities capabilities() const = 0;
    virtual FrameSize frameSize() const = 0;

    // Takes one frame into the driver's own buffer: one whose exposure
    // began after the call. False when none came; the frame before is then
    // gone too, so that nothing old is handed on as new.
    virtual bool grab() = 0;
    // As grab, for the end of a long exposure: the brightest of count frames
    // taken in quick succession (the exposed frame is among them).
    virtual bool grabBrightest(int /*count*/) { return grab(); }
    // A camera that times its own exposures: the length in seconds of the
    // exposure behind the last frame grabbed; empty for other sources.
    virtual std::optional<double> exposureMadeSeconds() const { return std::nullopt; }
    // The device has gone away (unplugged): nothing more will come from it.
    virtual bool deviceLost() const { return false; }
    // Capture method 0: the grabbed frame goes to the clipboard as a bitmap.
    virtual bool copyFrameToClipboard() = 0;
    // Capture method 1: the grabbed frame is saved as a bitmap file.
    virtual bool saveFrameToFile(const std::string& path) = 0;

    // Recording into an AVI file (the "&AVI" command, capture method 2)
    // runs while the program goes on: start it, feed it often (at least
    // once a frame interval) and finish it. Nothing older than the start is
    // recorded. False from startRecording when the source cannot record.
    virtual bool startRecording(const RecordingRequest& request) = 0;
    // Takes the frames that have come into the file. False once the
    // recording is over: its time is up, the device stalled or went away,
    // or the file failed.
    virtual bool continueRecording() = 0;
    // Ends the recording (early when it still runs) and puts the file in
    // its place. True when the file holds at least one frame.
    virtual bool finishRecording() = 0;
    virtual bool recording() const = 0;

    // Frames at the device's own rate on a thread of its own, for the video
    // recorder; nullptr when the source has no such stream.
    virtual FrameStream* frameStream() { return nullptr; }

    // What the source can do beyond every source, each nullptr when it
    // cannot: live video for the shell, an exposure time set from outside,
    // a stream format chosen at connect, the simulated sky.
    virtual LiveFrames* liveFrames() { return nullptr; }
    virtual common::ExposureCamera* exposureCamera() { return nullptr; }
    virtual ConnectFormat* connectFormat() { return nullptr; }
    virtual SimulatedSky* simulatedSky() { return nullptr; }

    virtual void setLiveVideo(LiveVideoMode mode) = 0;
    virtual void setPreviewInterval(int intervalMs) = 0;

    // The driver's own dialogs; false when the driver has none.
    virtual bool showSourceDialog() = 0;
    virtual bool showFormatDialog() = 0;
    virtual bool showDisplayDialog() = 0;
    virtual bool showCompressionDialog() = 0;
};

}  // namespace nj::sources
