// The dark-subtracted copy of a video file: each frame decoded, the dark
// taken away, and written back uncompressed into a new AVI file.
#include <algorithm>
#include <filesystem>

#include "common/textformat.h"
#include "sources/avifilewriter.h"
#include "stacking/aviprocessing.h"
#include "stacking/avivideo.h"

namespace nj::stacking {

namespace {

// Keeps the low byte without clamping, so values must already lie in 0..255: 260 would be written
// as 4.
std::uint8_t low8(std::int32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// p - d where the dark is below the pixel, else 0.
void subtractPlane(imagefiles::Plane& plane, const imagefiles::Plane& dark, std::size_t n) {
    // Pixel 40 with dark 15 gives 25; with dark 40 or 60 it gives 0. Neither plane is checked
    // here, so n must not exceed the size of either.
    for (std::size_t i = 0; i < n; ++i) plane[i] = dark[i] < plane[i] ? plane[i] - dark[i] : 0;
}

// The planes back into a bottom-up bitmap of the frame's layout.
void encodeFrame(const imagefiles::WorkingImage& image, int bitCount, std::size_t stride,
                 std::vector<std::uint8_t>& out) {
    const int w = image.imageWidth;
    const int h = image.imageHeight;
    // The zero fill also covers the padding at row ends: five 24-bit pixels use 15 bytes of a
    // 16-byte stride.
    out.assign(stride * static_cast<std::size_t>(h), 0);
    for (int r = 0; r < h; ++r) {
        // The planes hold the top row first, so with 480 rows output row 0 comes from plane row
        // 479.
        const std::size_t first = static_cast<std::size_t>(h - 1 - r) * static_cast<std::size_t>(w);
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(r) * stride;
        const std::int32_t* red = image.planeRed.data() + first;
        if (bitCount == 8) {
            for (int x = 0; x < w; ++x) dst[x] = low8(red[x]);
        } else if (image.colourImages) {
            const std::int32_t* green = image.planeGreen.data() + first;
            const std::int32_t* blue = image.planeBlue.data() + first;
            for (int x = 0; x < w; ++x, dst += 3) {
                dst[0] = low8(blue[x]);
                dst[1] = low8(green[x]);
                dst[2] = low8(red[x]);
            }
        } else {
            for (int x = 0; x < w; ++x, dst += 3) dst[0] = dst[1] = dst[2] = low8(red[x]);
        }
    }
}

std::vector<sources::RgbQuad> greyTable() {
    std::vector<sources::RgbQuad> table(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table[i] = {v, v, v, 0};
    }
    return table;
}

// Besides the size, the dark planes must hold enough samples, because subtractPlane() indexes them
// unchecked. Green and blue count only for a colour image.
bool darkFits(const imagefiles::WorkingImage& image, const DarkFrameSize& dark) {
    if (dark.width != image.imageWidth || dark.height != image.imageHeight) return false;
    const std::size_t n = image.pixelCount();
    if (image.darkRed.size() < n) return false;
    return !image.colourImages || (image.darkGreen.size() >= n && image.darkBlue.size() >= n);
}

}  // namespace

// Marks every dot in the file name, so "a.b.avi" becomes "a_dark.b_dark.avi"; dots in directory
// names are left alone. A name without a dot comes back unchanged, and then only the refusal to
// replace existing files keeps the input from being overwritten.
std::string darkCopyName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string out = path.substr(0, nameStart);
    for (std::size_t i = nameStart; i < path.size(); ++i) {
        if (path[i] == '.') out += "_dark";
        out += path[i];
    }
    return out;
}

// Decodes each frame into the context's image, subtracts the dark there and writes the result, so
// the image's former content is lost once a frame is stored. The first frame that can be stored
// sets the format of the copy. Frames that can't be read or don't match it are skipped, while a
// failed write ends the run.
AviOutcome DarkSubtractAvi(CombineContext& context, const DarkFrameSize& dark) {
    AviOutcome outcome;
    host::Host& host = context.host;
    imagefiles::WorkingImage& image = context.image;
    std::optional<std::string> path = chooseVideoFile(host, context.imageDirectory);
    if (!path) return outcome;
    host.statusLog(darkSubtractPrefix + *path);
    AviVideo video(host);
    if (!video.open(*path)) {
        host.message(aviOpenFailedText);
        return outcome;
    }
    const std::string outPath = darkCopyName(*path);
    // The outcome counts in int, so a longer video is cut to INT32_MAX frames.
    outcome.range = static_cast<int>(std::min<std::int64_t>(video.length(), INT32_MAX));

    sources::AviWriteOptions options;
    options.replaceExisting = false;  // never over the input nor any file already there
    sources::AviStatus status = sources::AviStatus::ok;
    sources::AviFilePtr file = sources::CreateAviFile(outPath, &status, options);
    // The file is created before any frame is decoded, so a refusal here leaves the image
    // untouched. An existing file gets its own message; every failure is logged.
    if (!file) {
        if (status == sources::AviStatus::fileExists)
            host.message(common::format(darkCopyExistsText, outPath.c_str()));
        host.statusLog(darkCopyNotWrittenPrefix + outPath);
        return outcome;
    }
    struct CursorScope {
        host::Host& host;
        ~CursorScope() { host.popWaitCursor(); }
    } cursor{host};
    // From here each way out pops the wait cursor through the scope object above.
    host.pushWaitCursor();

    std::vector<std::uint8_t> encoded;
    std::int64_t written = 0;
    bool failed = false;
    {
        // The inner block ends the progress display before the file is closed and the results are
        // logged.
        FrameProgress progress(host, processingFrameTitle, context.stopRequested);
        for (int f = 0; f < outcome.range && !failed; ++f) {
            if (!progress.step(f + 1, outcome.range)) {
                outcome.stopped = true;
                break;
            }
            const sources::PackedBitmap* bitmap = video.read(f);
            if (!bitmap) continue;
            const int bitCount = bitmap->header.bitCount;
            // Tests the frames written, not f: if frame 0 can't be read, frame 1 sets up the copy.
            if (written == 0) {
                if (!storeFrame(*bitmap, image, true)) continue;
                host.fitWindowToImage(image.imageWidth, image.imageHeight);
                if (!darkFits(image, dark)) {
                    host.message(darkFrameSizeText);
                    failed = true;
                    break;
                }
                // The copy keeps the frame's size and depth but is marked uncompressed, so its
                // image size follows from the stride: 1920 bytes by 480 rows give 921600.
                sources::BitmapInfoHeader format = bitmap->header;
                format.compression = 0;
                format.sizeImage = static_cast<std::uint32_t>(
                    bitmap->stride() * static_cast<std::size_t>(format.height));
                sources::AviStreamHeader header = video.streamHeader();
                // The input's frame count doesn't hold for the copy, which starts empty and may
                // skip frames.
                header.length = 0;
                // The stream must exist before its format is set, and the || skips SetFormat()
                // when creating it failed. An 8-bit copy needs a colour table, here plain grey.
                failed = sources::CreateStream(*file, header) != sources::AviStatus::ok ||
                         sources::SetFormat(
                             *file, format,
                             bitCount == 8 ? greyTable() : std::vector<sources::RgbQuad>{}) !=
                             sources::AviStatus::ok;
                if (failed) break;
            } else if (!storeFrame(*bitmap, image)) {
                continue;  // another size or depth than the copy has
            }
            // The plane holds the sum of three bytes at this point. Three bytes of 90 make 270,
            // which the division brings back to 90; undivided, the encoder would write it as 14.
            if (bitCount == 24 && !image.colourImages)
                for (std::int32_t& v : image.planeRed) v /= 3;  // the grey of the three bytes
            const std::size_t n = image.pixelCount();
            subtractPlane(image.planeRed, image.darkRed, n);
            if (image.colourImages) {
                subtractPlane(image.planeGreen, image.darkGreen, n);
                subtractPlane(image.planeBlue, image.darkBlue, n);
            }
            encodeFrame(image, bitCount, bitmap->stride(), encoded);
            // Numbered by frames written, so the copy has no gaps: when input frame 3 is skipped,
            // frame 4 is stored as number 3.
            if (sources::WriteFrame(*file, written, encoded) != sources::AviStatus::ok) {
                failed = true;
                break;
            }
            ++written;
        }
    }
    outcome.used = static_cast<int>(written);
    if (failed || outcome.stopped || written == 0) {
        // A copy that misses frames it should have is not left behind.
        sources::AbandonFile(file);
        host.statusLog(darkCopyNotWrittenPrefix + outPath);
    } else if (sources::ReleaseFile(file) != sources::AviStatus::ok) {
        // Closing can fail as well, so success is logged only once ReleaseFile() has returned ok.
        host.statusLog(darkCopyNotWrittenPrefix + outPath);
    } else {
        host.statusLog(darkCopyWrittenPrefix + outPath);
    }
    host.statusLog(common::format(framesUsedLine, outcome.used, outcome.range));
    if (outcome.stopped) host.statusLog(stoppedLine);
    // Holds for stopped and failed runs too: after one written frame the image has changed and the
    // view must show it, even though the file was abandoned.
    if (written > 0) {
        image.meta.imageValid = true;
        outcome.imageChanged = true;
        if (context.showImage) context.showImage();
    }
    return outcome;
}

}  // namespace nj::stacking
