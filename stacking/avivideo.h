#pragma once
// A video file as the AVI tools read it: the video stream opened once, its
// frames fetched one at a time into the reader's own bitmap (memory does not
// grow with the length of the file), each frame that cannot be read logged
// once with its number, and the frame range the user picks.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "sources/avifilereader.h"
#include "sources/serfile.h"

namespace nj::stacking {

inline constexpr const char* aviOpenFailedText = "Unable to open the AVI file";
inline constexpr const char* noFramesText = "The file holds no frames";
inline constexpr const char* selectAviTitle = "Select AVI file to process";
inline constexpr const char* aviFilter = "AVI Files (*.avi)|*.avi||";
// The same dialog also takes the uncompressed videos of planetary cameras.
inline constexpr const char* aviOrSerFilter = "AVI Files (*.avi)|*.avi|SER Files (*.ser)|*.ser||";
// "%lld" is the frame's index in the file.
inline constexpr const char* unreadableFrameLine =
    "Frame %lld of the video file could not be read; it is passed over";
// "%d": frames used, frames in the range.
inline constexpr const char* framesUsedLine = "%d of %d frames used";

class AviVideo {
  public:
    explicit AviVideo(host::StatusLogSink& log) : log_(log) {}
    // False when the file has no video stream that can be decoded. SER
    // frames of more than 8 bits are read at their full depth.
    bool open(const std::string& path);
    std::int64_t length() const { return length_; }
    const sources::AviStreamHeader& streamHeader() const { return header_; }
    // The SER file behind the video; nullptr for other files.
    const sources::SerFile* serFile() const;
    // Gives the image the time frame n was taken (see FrameTimeMicros).
    void stampTime(std::int64_t n, imagefiles::ImageMetadata& meta) const;

    // Frame n, or nullptr (logged the first time) when it cannot be read.
    // The bitmap belongs to the reader until the next read.
    const sources::PackedBitmap* read(std::int64_t n);
    // Reads frame n into the image planes: 24-bit frames as three planes in
    // colour work or the sum of the bytes in monochrome work, 8-bit frames
    // as the byte, rows turned top row first. The image takes the frame's
    // size and planes when resize is set; otherwise a frame of another size
    // is refused. False when the frame was not decoded.
    bool decode(std::int64_t n, imagefiles::WorkingImage& image, bool resize = false);
    // Frames that could not be read or decoded so far (each counted once).
    int unreadableCount() const { return static_cast<int>(unreadable_.size()); }

    // Logs frame n as one that cannot be used (once per frame).
    void markUnreadable(std::int64_t n);

  private:
    host::StatusLogSink& log_;
    sources::VideoStreamPtr stream_;
    sources::FrameReaderPtr reader_;
    sources::AviStreamHeader header_;
    std::int64_t length_ = 0;
    std::set<std::int64_t> unreadable_;
};

// Opens the file for a video tool: "Unable to open the AVI file" when it
// cannot be read, "The file holds no frames" when it has none; false then.
bool openForTool(AviVideo& video, const std::string& path, host::Prompts& prompts);

// Decodes a frame as AviVideo::decode does.
bool storeFrame(const sources::PackedBitmap& bitmap, imagefiles::WorkingImage& image,
                bool resize = false);

// Frames firstFrame .. firstFrame + frameCount - 1 of a file.
struct FrameRange {
    std::int64_t firstFrame = 0;
    std::int64_t frameCount = 0;
};

// The dialog "AVI frames": 0 and length - 1 preset. An entered range is
// taken only where it makes sense (first below last, inside the file);
// Cancel keeps the whole file.
FrameRange ChooseFrameRange(std::int64_t length, host::Prompts& prompts);

// The open-file dialog of the AVI tools; empty on Cancel.
std::optional<std::string> chooseVideoFile(host::Prompts& prompts,
                                           const std::string& imageDirectory);

// Progress in the window title for long runs, with Escape checked between
// frames: the loop pumps the window's messages so the key arrives.
class FrameProgress {
  public:
    FrameProgress(host::Host& host, const char* titlePattern, std::function<bool()> stopRequested)
        : host_(host), pattern_(titlePattern), stopRequested_(std::move(stopRequested)) {}
    ~FrameProgress();
    // Shows "frame k of n" (k from 1); false when Escape ended the run.
    bool step(int k, int n);
    bool stopped() const { return stopped_; }

  private:
    host::Host& host_;
    const char* pattern_;
    std::function<bool()> stopRequested_;
    bool stopped_ = false;
    bool titled_ = false;
};

}  // namespace nj::stacking
