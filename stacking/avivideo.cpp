/*
 * Opens a video file, fetches its frames by number and turns them into image planes, and supplies
 * the dialogs and title-bar progress that the video tools share. A path from chooseVideoFile goes
 * to openForTool, and only then can frames be read. Decoding builds on read and storeFrame, and a
 * failure in either ends in markUnreadable, whose set of frame numbers keeps the log to one line
 * per frame.
 */
#include "stacking/avivideo.h"

#include <algorithm>

#include "capture/avicapturecommand.h"
#include "capture/imageops.h"
#include "common/textformat.h"
#include "stacking/stackingdialogs.h"

namespace nj::stacking {

namespace {

capture::BitmapFrameView frameView(const sources::PackedBitmap& bitmap) {
    const sources::BitmapInfoHeader& h = bitmap.header;
    return {h.width, h.height, h.bitCount, bitmap.pixels, bitmap.stride(), bitmap.fullDepth};
}

// Only planes whose size differs are reallocated, so a frame of the same size costs no new memory.
// The new width and height must be set before pixelCount is asked for the plane size.
bool takeFrameSize(imagefiles::WorkingImage& image, int width, int height) {
    image.imageWidth = width;
    image.imageHeight = height;
    const std::size_t n = image.pixelCount();
    for (int c = 0; c < image.channelCount(); ++c)
        if (image.plane(c).size() != n && !imagefiles::reallocate(image.plane(c), n)) return false;
    return true;
}

}  // namespace

bool AviVideo::open(const std::string& path) {
    stream_ = sources::OpenVideoStream(path);
    if (!stream_) return false;
    reader_ = sources::OpenFrameReader(*stream_, nullptr, true);
    if (!reader_) {
        // Without a reader the stream is of no use; dropping it lets serFile and stampTime treat
        // the video as not open.
        stream_.reset();
        return false;
    }
    header_ = sources::StreamInfo(*stream_);
    length_ = sources::StreamLength(*stream_);
    // Frame numbers belong to one file, so a newly opened file starts with nothing marked.
    unreadable_.clear();
    return true;
}

const sources::SerFile* AviVideo::serFile() const {
    return stream_ ? sources::SerFileOf(*stream_) : nullptr;
}

void AviVideo::stampTime(std::int64_t n, imagefiles::ImageMetadata& meta) const {
    if (!stream_) return;
    const std::int64_t micros = sources::FrameTimeMicros(*stream_, n);
    // Without a positive time the metadata keeps what it had. Otherwise 1500250000 microseconds
    // give imageTime 1500 and imageMillis 250.
    if (micros <= 0) return;
    meta.imageTime = static_cast<std::time_t>(micros / 1000000);
    meta.imageMillis = static_cast<std::uint16_t>(micros / 1000 % 1000);
}

bool openForTool(AviVideo& video, const std::string& path, host::Prompts& prompts) {
    if (!video.open(path)) {
        prompts.message(aviOpenFailedText);
        return false;
    }
    if (video.length() < 1) {
        prompts.message(noFramesText);
        return false;
    }
    return true;
}

void AviVideo::markUnreadable(std::int64_t n) {
    // insert reports whether the number is new. A frame that fails in registration and again while
    // adding is thus logged once.
    if (unreadable_.insert(n).second)
        log_.statusLog(common::format(unreadableFrameLine, static_cast<long long>(n)));
}

const sources::PackedBitmap* AviVideo::read(std::int64_t n) {
    const sources::PackedBitmap* bitmap = reader_ ? sources::ReadFrame(*reader_, n) : nullptr;
    if (!bitmap) markUnreadable(n);
    return bitmap;
}

bool storeFrame(const sources::PackedBitmap& bitmap, imagefiles::WorkingImage& image, bool resize) {
    const sources::BitmapInfoHeader& h = bitmap.header;
    if (resize && !takeFrameSize(image, h.width, h.height)) return false;
    return capture::storeAviFrame(image, frameView(bitmap));
}

bool AviVideo::decode(std::int64_t n, imagefiles::WorkingImage& image, bool resize) {
    const sources::PackedBitmap* bitmap = read(n);
    if (!bitmap) return false;
    if (!storeFrame(*bitmap, image, resize)) {
        // read has marked only the frames it could not fetch; one that was fetched but could not
        // be stored is marked here.
        markUnreadable(n);
        return false;
    }
    return true;
}

FrameRange ChooseFrameRange(std::int64_t length, host::Prompts& prompts) {
    FrameRange range{0, length};
    AviFramesDialog dialog;
    dialog.firstFrame = 0;
    dialog.lastFrame = length - 1;
    if (!prompts.runDialog(dialog)) return range;
    const std::int64_t first = dialog.firstFrame;
    const std::int64_t last = dialog.lastFrame;
    std::int64_t end = length - 1;
    // Each end is judged on its own, and an unusable one keeps its preset. For 100 frames, 10 to
    // 20 gives 11 frames from 10; 30 to 500 gives 70 from 30; 5 to 5 gives the whole file, since
    // first must lie below last.
    if (first > 0 && first < last && first < length) range.firstFrame = first;
    if (last < length - 1 && first < last && last >= 0) end = last;
    range.frameCount = std::max<std::int64_t>(end - range.firstFrame + 1, 0);
    return range;
}

std::optional<std::string> chooseVideoFile(host::Prompts& prompts,
                                           const std::string& imageDirectory) {
    host::FileDialogRequest request;
    request.title = selectAviTitle;
    request.filter = aviOrSerFilter;
    request.defaultExtension = "avi";
    request.startDirectory = imageDirectory;
    request.fileMustExist = true;
    std::optional<std::vector<std::string>> chosen = prompts.openFileDialog(request);
    if (!chosen || chosen->empty()) return std::nullopt;
    return chosen->front();
}

FrameProgress::~FrameProgress() {
    // The title is put back only if step has changed it.
    if (titled_) host_.setWindowTitle(capture::normalWindowTitle);
}

bool FrameProgress::step(int k, int n) {
    host_.setWindowTitle(common::format(pattern_, k, n));
    titled_ = true;
    // Lets the window take Escape (and repaint) between two frames.
    host_.pumpMessagesUntil(host_.processClockMs());
    // Asked after the messages are pumped, so a key pressed during the last frame counts at once.
    // The flag is never cleared: once stopped, each further step returns false too.
    if (stopRequested_ && stopRequested_()) stopped_ = true;
    return !stopped_;
}

}  // namespace nj::stacking
