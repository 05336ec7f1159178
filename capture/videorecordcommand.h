#pragma once
// "Record video...": records the connected source's frame stream at the
// camera's own rate into a SER or AVI file, with the frames written and
// dropped, the rate and the MB/s in the caption and the status bar, until a
// frame or time limit, Escape or "Stop". The window stays responsive.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/prompts.h"

namespace nj::sources {
class FrameSource;
}

namespace nj::capture {

// Kept with the settings.
struct VideoRecordSettings {
    int format = 0;        // 0 SER, 1 AVI
    int frameLimit = 0;    // 0: none
    int secondsLimit = 0;  // 0: none
    std::string folder;    // empty: the image directory
    // strftime codes of the UTC start time; the extension is added.
    std::string namePattern = "planet_%Y-%m-%dT%H-%M-%S";
};

struct VideoRecordDialog : host::DialogModel {
    static constexpr std::string_view formatTitle = "Format";
    static constexpr std::string_view serLabel = "SER";
    static constexpr std::string_view aviLabel = "AVI";
    static constexpr std::string_view frameLimitLabel = "Stop after frames (0: no limit)";
    static constexpr std::string_view secondsLimitLabel = "Stop after seconds (0: no limit)";
    static constexpr std::string_view folderLabel = "Folder";
    static constexpr std::string_view nameLabel = "File name (%Y %m %d %H %M %S: date and time)";
    static constexpr int maxFrames = 100000000;
    static constexpr int maxSeconds = 86400;
    VideoRecordSettings settings;
    std::string_view caption() const override { return "Record video"; }
};

// What a recording is asked for: limits (0: none) and the file.
struct VideoRecordRequest {
    std::int64_t frameLimit = 0;
    double secondsLimit = 0;
    std::string path;
    int format = 0;
};

inline constexpr const char* recordVideoPrefix = "Record video: ";
inline constexpr const char* videoNoStreamText =
    "The connected source cannot stream video to a file";
inline constexpr const char* videoCannotCreateText = "The video file could not be created: %s";
// "%lld": frames the file holds.
inline constexpr const char* videoDiskFullText =
    "The disk is full: the recording stopped after %lld frames, which the file holds";
inline constexpr const char* videoStalledText = "The source stopped delivering frames";
// "%s": the device's name; "%lld": frames the file holds.
inline constexpr const char* videoDeviceLostText =
    "The video capture device is no longer accessible:\n%s\nThe recording has been stopped "
    "after %lld frames.";
inline constexpr const char* deviceLostPrefix = "Capture device lost: ";
inline constexpr const char* videoCaption =
    "Nightjar - recording video: %lld frames, %lld dropped, %.1f fps, %.1f MB/s";
inline constexpr const char* videoStatusField = "Video %lld (%lld dropped)";
inline constexpr const char* videoTotalsLine =
    "Video recorded: %s, %lld frames, %lld dropped, %.1f fps, %.1f MB/s";

// The file name for a recording started at utcSeconds: the pattern's date
// and time codes filled in, in folder, with the format's extension.
std::string videoFileName(const VideoRecordSettings& settings, const std::string& imageDirectory,
                          std::int64_t utcSeconds);

class VideoRecordCommand {
  public:
    // settings: kept by the owner with the other settings.
    VideoRecordCommand(host::Host& host, VideoRecordSettings& settings)
        : settings(settings), host_(host) {}
    static bool enabled(sources::FrameSource* source);

    // The menu command: the settings dialog, then the recording.
    void run(sources::FrameSource* source, const std::string& imageDirectory);
    // The recording itself; true when the file holds at least one frame.
    bool record(sources::FrameSource* source, const VideoRecordRequest& request);
    // Escape or "Stop": the recording ends now and keeps what it has.
    void requestStop() { stopRequested_ = true; }
    bool recording() const { return recording_; }

    VideoRecordSettings& settings;
    // The device went away during a recording: the owner lets the source
    // go, as it does when a capture finds its device gone.
    std::function<void()> sourceLost;

  private:
    host::Host& host_;
    bool stopRequested_ = false;
    bool recording_ = false;
};

}  // namespace nj::capture
