// The dark-subtracted copy of a video file: each frame decoded, the dark
// taken away, and written back uncompressed into a new AVI file, or into a
// SER file of the same layout and depth for a SER file.
#include <algorithm>
#include <filesystem>

#include "common/textformat.h"
#include "sources/avifilewriter.h"
#include "sources/serwriter.h"
#include "stacking/aviprocessing.h"
#include "stacking/avivideo.h"

namespace nj::stacking {

namespace {

// Keeps the low byte without clamping, so 255 stays 255 but 256 would wrap to 0. Values have to be
// in 0..255 before they get here.
std::uint8_t low8(std::int32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// p - d where the dark is below the pixel, else 0.
void subtractPlane(imagefiles::Plane& plane, const imagefiles::Plane& dark, std::size_t n) {
    // Neither length is checked here, so both planes must hold at least n values; darkFits settles
    // that for the dark. A pixel of 100 with a dark of 30 gives 70, and one of 30 with a dark of
    // 100 gives 0 rather than a negative value.
    for (std::size_t i = 0; i < n; ++i) plane[i] = dark[i] < plane[i] ? plane[i] - dark[i] : 0;
}

// The planes back into a bottom-up bitmap of the frame's layout.
void encodeFrame(const imagefiles::WorkingImage& image, int bitCount, std::size_t stride,
                 std::vector<std::uint8_t>& out) {
    const int w = image.imageWidth;
    const int h = image.imageHeight;
    // Filling with zeros first leaves the padding bytes at the end of each row at 0, since the
    // loops below write only the w pixels.
    out.assign(stride * static_cast<std::size_t>(h), 0);
    for (int r = 0; r < h; ++r) {
        // Output row r comes from plane row h-1-r, as the planes run top-down: with h = 480,
        // bitmap row 0 is read from plane row 479.
        const std::size_t first = static_cast<std::size_t>(h - 1 - r) * static_cast<std::size_t>(w);
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(r) * stride;
        const std::int32_t* red = image.planeRed.data() + first;
        // An 8-bit frame is written from the red plane alone, in colour work too, as it has one
        // value per pixel.
        if (bitCount == 8) {
            for (int x = 0; x < w; ++x) dst[x] = low8(red[x]);
        } else if (image.colourImages) {
            const std::int32_t* green = image.planeGreen.data() + first;
            const std::int32_t* blue = image.planeBlue.data() + first;
            for (int x = 0; x < w; ++x, dst += 3) {
                // Bitmap pixels are stored blue, green, red.
                dst[0] = low8(blue[x]);
                dst[1] = low8(green[x]);
                dst[2] = low8(red[x]);
            }
        } else {
            // Grey work holds only the red plane, so its value goes into all three bytes and the
            // copy keeps the 24-bit layout of the input.
            for (int x = 0; x < w; ++x, dst += 3) dst[0] = dst[1] = dst[2] = low8(red[x]);
        }
    }
}

// An identity palette: index i shows as grey i, so the subtracted 8-bit values can be stored
// directly as indices.
std::vector<sources::RgbQuad> greyTable() {
    std::vector<sources::RgbQuad> table(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table[i] = {v, v, v, 0};
    }
    return table;
}

// Compares both the stated dimensions and the real plane lengths, because subtractPlane indexes
// the dark up to pixelCount() unchecked. The image must already have the size of the video's
// frames when this is called. Green and blue darks matter only in colour work.
bool darkFits(const imagefiles::WorkingImage& image, const DarkFrameSize& dark) {
    if (dark.width != image.imageWidth || dark.height != image.imageHeight) return false;
    const std::size_t n = image.pixelCount();
    if (image.darkRed.size() < n) return false;
    return !image.colourImages || (image.darkGreen.size() >= n && image.darkBlue.size() >= n);
}

// Frame f's values into the image planes: mono and mosaic values as they
// are (into every plane in colour work), colour values per plane in colour
// work or as their mean otherwise.
void serValuesToPlanes(const sources::SerHeader& h, const std::uint8_t* raw,
                       imagefiles::WorkingImage& image) {
    const std::size_t n = image.pixelCount();
    const bool colour = image.colourImages;
    const bool three = sources::serPlanes(h.colourId) == 3;
    const bool rgb = h.colourId == sources::serRgb;
    // Three-plane files interleave their samples, so pixel i starts at sample 3 * i. Green is
    // always the middle one; the first is red for serRgb and blue otherwise, which is why a and c
    // are swapped below.
    for (std::size_t i = 0; i < n; ++i) {
        if (!three) {
            const auto v = static_cast<std::int32_t>(sources::serValue(h, raw, i));
            image.planeRed[i] = v;
            if (colour) image.planeGreen[i] = image.planeBlue[i] = v;
            continue;
        }
        const auto a = static_cast<std::int32_t>(sources::serValue(h, raw, 3 * i));
        const auto g = static_cast<std::int32_t>(sources::serValue(h, raw, 3 * i + 1));
        const auto c = static_cast<std::int32_t>(sources::serValue(h, raw, 3 * i + 2));
        const std::int32_t r = rgb ? a : c, b = rgb ? c : a;
        if (colour) {
            image.planeRed[i] = r;
            image.planeGreen[i] = g;
            image.planeBlue[i] = b;
        } else {
            // Integer mean, rounded down: 10, 20 and 31 give 20.
            image.planeRed[i] = (r + g + b) / 3;
        }
    }
}

// The planes back into stored values of the output's layout.
void planesToSerValues(const imagefiles::WorkingImage& image, const sources::SerHeader& out,
                       std::uint8_t* raw) {
    const std::size_t n = image.pixelCount();
    const bool colour = image.colourImages;
    const bool three = sources::serPlanes(out.colourId) == 3;
    const bool rgb = out.colourId == sources::serRgb;
    // The largest value the depth can hold, 4095 for 12 bits. Clamping to it keeps a value from
    // spilling past the stored depth.
    const auto top = static_cast<std::int32_t>((1u << out.pixelDepth) - 1);
    const auto put = [&](std::size_t i, std::int32_t v) {
        sources::putSerValue(out, raw, i, static_cast<unsigned>(std::clamp(v, 0, top)));
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (!three) {
            put(i, image.planeRed[i]);
            continue;
        }
        const std::int32_t r = image.planeRed[i];
        const std::int32_t g = colour ? image.planeGreen[i] : r;
        const std::int32_t b = colour ? image.planeBlue[i] : r;
        // Mirrors the sample order of serValuesToPlanes, so a colour file comes back with its
        // channels where they were. In grey work r, g and b are the same value.
        put(3 * i, rgb ? r : b);
        put(3 * i + 1, g);
        put(3 * i + 2, rgb ? b : r);
    }
}

// Sets the image to the SER frame size and reallocates only planes of another length. On false the
// new dimensions are already set though a plane may not match them, so the image must not be
// processed further.
bool sizeForSer(imagefiles::WorkingImage& image, const sources::SerHeader& h) {
    image.imageWidth = h.width;
    image.imageHeight = h.height;
    for (int c = 0; c < image.channelCount(); ++c)
        if (image.plane(c).size() != image.pixelCount() &&
            !imagefiles::reallocate(image.plane(c), image.pixelCount()))
            return false;
    return true;
}

void subtractDark(imagefiles::WorkingImage& image) {
    const std::size_t n = image.pixelCount();
    subtractPlane(image.planeRed, image.darkRed, n);
    if (image.colourImages) {
        subtractPlane(image.planeGreen, image.darkGreen, n);
        subtractPlane(image.planeBlue, image.darkBlue, n);
    }
}

// written counts the frames handed to the writer even when the copy is abandoned afterwards, so a
// caller must look at failed and stopped as well to know whether a file was made.
struct CopyResult {
    std::int64_t written = 0;
    bool failed = false;
    bool stopped = false;
};

// A SER file gives a SER copy of the same layout, depth and frame times.
CopyResult darkCopySer(CombineContext& context, const DarkFrameSize& dark, AviVideo& video,
                       const std::string& outPath) {
    CopyResult result;
    host::Host& host = context.host;
    imagefiles::WorkingImage& image = context.image;
    // The caller has checked that serFile() is not null.
    const sources::SerFile& in = *video.serFile();
    const sources::SerHeader& h = in.header();
    // Must come before darkFits, which compares the dark with the image's dimensions as set here.
    if (!sizeForSer(image, h)) {
        result.failed = true;
        return result;
    }
    host.fitWindowToImage(image.imageWidth, image.imageHeight);
    if (!darkFits(image, dark)) {
        host.message(darkFrameSizeText);
        result.failed = true;
        return result;
    }
    const sources::SerLayout layout = sources::layoutOf(h);
    sources::AviStatus status = sources::AviStatus::ok;
    std::unique_ptr<sources::SerWriter> out = sources::SerWriter::create(outPath, layout, &status);
    if (!out) {
        if (status == sources::AviStatus::fileExists)
            host.message(common::format(darkCopyExistsText, outPath.c_str()));
        result.failed = true;
        return result;
    }
    // Two headers are in use: samples are read in the input's byte order through h and written
    // little-endian through outHeader. Exchanging them would swap the bytes of wide values from a
    // big-endian file.
    sources::SerHeader outHeader = h;
    outHeader.valuesLittleEndian = true;
    std::vector<std::uint8_t> raw(in.frameBytes()), encoded(in.frameBytes());
    const int frames = static_cast<int>(std::min<std::int64_t>(in.frameCount(), INT32_MAX));
    FrameProgress progress(host, processingFrameTitle, context.stopRequested);
    for (int f = 0; f < frames; ++f) {
        if (!progress.step(f + 1, frames)) {
            result.stopped = true;
            break;
        }
        // An unreadable frame is marked and left out, and the copy goes on; it can therefore be
        // finished with fewer frames than the input.
        if (!in.readRaw(f, raw.data())) {
            video.markUnreadable(f);
            continue;
        }
        serValuesToPlanes(h, raw.data(), image);
        subtractDark(image);
        planesToSerValues(image, outHeader, encoded.data());
        // The time is looked up by the input index f, so each frame keeps its own time even after
        // earlier ones were skipped.
        if (out->writeFrame(encoded, in.frameTime(f)) != sources::AviStatus::ok) {
            result.failed = true;
            break;
        }
        ++result.written;
    }
    if (result.failed || result.stopped || result.written == 0)
        out->abandon();
    else if (out->finish() != sources::AviStatus::ok)
        result.failed = true;
    return result;
}

}  // namespace

// Puts "_dark" before every dot of the file name and leaves the directories alone: "/x.y/moon.avi"
// gives "/x.y/moon_dark.avi", and "a.b.ser" gives "a_dark.b_dark.ser". A name without a dot comes
// back unchanged.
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

// Asks for a video and writes its copy beside it. SER files go through darkCopySer; others are
// copied frame by frame below. The outcome keeps its defaults when no file is chosen or it cannot
// be opened.
AviOutcome DarkSubtractAvi(CombineContext& context, const DarkFrameSize& dark) {
    AviOutcome outcome;
    host::Host& host = context.host;
    imagefiles::WorkingImage& image = context.image;
    std::optional<std::string> path = chooseVideoFile(host, context.imageDirectory);
    if (!path) return outcome;
    host.statusLog(darkSubtractPrefix + *path);
    AviVideo video(host);
    if (!openForTool(video, *path, host)) return outcome;
    const std::string outPath = darkCopyName(*path);
    outcome.range = static_cast<int>(std::min<std::int64_t>(video.length(), INT32_MAX));
    if (video.serFile()) {
        host.pushWaitCursor();
        const CopyResult copy = darkCopySer(context, dark, video, outPath);
        host.popWaitCursor();
        outcome.used = static_cast<int>(copy.written);
        outcome.stopped = copy.stopped;
        const bool placed = !copy.failed && !copy.stopped && copy.written > 0;
        host.statusLog((placed ? darkCopyWrittenPrefix : darkCopyNotWrittenPrefix) + outPath);
        host.statusLog(common::format(framesUsedLine, outcome.used, outcome.range));
        if (outcome.stopped) host.statusLog(stoppedLine);
        // The image planes were overwritten by the frames, so the view is refreshed even when the
        // copy itself was stopped or failed.
        if (copy.written > 0) {
            image.meta.imageValid = true;
            outcome.imageChanged = true;
            if (context.showImage) context.showImage();
        }
        return outcome;
    }

    sources::AviWriteOptions options;
    options.replaceExisting = false;  // never over the input nor any file already there
    sources::AviStatus status = sources::AviStatus::ok;
    sources::AviFilePtr file = sources::CreateAviFile(outPath, &status, options);
    if (!file) {
        if (status == sources::AviStatus::fileExists)
            host.message(common::format(darkCopyExistsText, outPath.c_str()));
        host.statusLog(darkCopyNotWrittenPrefix + outPath);
        return outcome;
    }
    // Pops the wait cursor on leaving the function by whichever path, matching the push just
    // below.
    struct CursorScope {
        host::Host& host;
        ~CursorScope() { host.popWaitCursor(); }
    } cursor{host};
    host.pushWaitCursor();

    std::vector<std::uint8_t> encoded;
    std::int64_t written = 0;
    bool failed = false;
    {
        // The block ends the progress display before the file is closed and the result logged.
        FrameProgress progress(host, processingFrameTitle, context.stopRequested);
        for (int f = 0; f < outcome.range && !failed; ++f) {
            if (!progress.step(f + 1, outcome.range)) {
                outcome.stopped = true;
                break;
            }
            const sources::PackedBitmap* bitmap = video.read(f);
            if (!bitmap) continue;
            const int bitCount = bitmap->header.bitCount;
            if (bitCount != 8 && bitCount != 24) continue;
            // The first frame that can be stored fixes the size and depth of the copy and creates
            // its stream. This runs once: after it, either the frame is written and written
            // becomes 1, or the loop ends.
            if (written == 0) {
                if (!storeFrame(*bitmap, image, true)) continue;
                host.fitWindowToImage(image.imageWidth, image.imageHeight);
                if (!darkFits(image, dark)) {
                    host.message(darkFrameSizeText);
                    failed = true;
                    break;
                }
                sources::BitmapInfoHeader format = bitmap->header;
                format.compression = 0;
                // Uncompressed size of one frame: a 640 x 480 frame of 24 bits has a stride of
                // 1920 bytes and takes 921600.
                format.sizeImage = static_cast<std::uint32_t>(
                    bitmap->stride() * static_cast<std::size_t>(format.height));
                sources::AviStreamHeader header = video.streamHeader();
                // The header is copied from the input, but its frame count is not: the copy starts
                // empty and may skip frames.
                header.length = 0;
                // The stream has to exist before its format is set; a failed CreateStream skips
                // SetFormat. Only 8-bit frames carry a palette.
                failed = sources::CreateStream(*file, header) != sources::AviStatus::ok ||
                         sources::SetFormat(
                             *file, format,
                             bitCount == 8 ? greyTable() : std::vector<sources::RgbQuad>{}) !=
                             sources::AviStatus::ok;
                if (failed) break;
            } else if (!storeFrame(*bitmap, image)) {
                continue;  // another size or depth than the copy has
            }
            // Without this division a sum of up to 765 would reach low8 and wrap; 765 / 3 gives
            // 255.
            if (bitCount == 24 && !image.colourImages)
                for (std::int32_t& v : image.planeRed) v /= 3;  // the grey of the three bytes
            const std::size_t n = image.pixelCount();
            subtractPlane(image.planeRed, image.darkRed, n);
            if (image.colourImages) {
                subtractPlane(image.planeGreen, image.darkGreen, n);
                subtractPlane(image.planeBlue, image.darkBlue, n);
            }
            encodeFrame(image, bitCount, bitmap->stride(), encoded);
            // Frames are numbered by written, not f, so skipped ones leave no gap: if input frame
            // 3 is unreadable, input frame 4 becomes frame 3 of the copy.
            if (sources::WriteFrame(*file, written, encoded) != sources::AviStatus::ok) {
                failed = true;
                break;
            }
            ++written;
        }
    }
    // The cast cannot overflow, as written never exceeds range, which was capped at INT32_MAX.
    outcome.used = static_cast<int>(written);
    if (failed || outcome.stopped || written == 0) {
        // A copy that misses frames it should have is not left behind.
        sources::AbandonFile(file);
        host.statusLog(darkCopyNotWrittenPrefix + outPath);
    } else if (sources::ReleaseFile(file) != sources::AviStatus::ok) {
        host.statusLog(darkCopyNotWrittenPrefix + outPath);
    } else {
        host.statusLog(darkCopyWrittenPrefix + outPath);
    }
    host.statusLog(common::format(framesUsedLine, outcome.used, outcome.range));
    if (outcome.stopped) host.statusLog(stoppedLine);
    // As in the SER branch, this depends on frames processed and not on the file: after an
    // abandoned copy the image still holds the last dark-subtracted frame.
    if (written > 0) {
        image.meta.imageValid = true;
        outcome.imageChanged = true;
        if (context.showImage) context.showImage();
    }
    return outcome;
}

}  // namespace nj::stacking
