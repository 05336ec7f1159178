/*
 * Writes working images as 24-bit AVI frames, and loads the brightest frame of an AVI file into a
 * working image. For writing, open fixes the frame size and the buffer, append converts each image
 * into that buffer and writes it, and close releases both. file_ is set only once stream, format
 * and buffer are ready, so append can take it as proof that the rest is in place. Reading shares
 * none of that state: loadBrightestAviFrame scans the file with BrightestFrame and passes a copy
 * of the winner to storeAviFrame.
 */
#include "capture/avicapture.h"

#include <filesystem>
#include <system_error>

#include "capture/brightestframe.h"
#include "capture/imageops.h"
#include "sources/avifilereader.h"
#include "sources/avifilewriter.h"

namespace nj::capture {

namespace {

// 14 frames per second under the codec code of the capture driver; the
// frames themselves are uncompressed.
sources::AviStreamHeader sequenceStreamHeader(int width, int height) {
    sources::AviStreamHeader header;
    header.fccType = sources::streamTypeVideo;
    header.fccHandler = sources::fourCC('M', 'J', 'P', 'G');
    // The frame rate is rate / scale: 1000000 / 71428 is about 14.
    header.rate = 1000000;
    header.scale = 71428;
    header.length = 10;
    header.suggestedBufferSize = 0;
    header.quality = -1;
    header.frame = sources::AviRect{0, 0, width, height};
    return header;
}

std::uint8_t low8(std::int32_t v) {
    // High values wrap round instead of being clamped: 255 stays 255, but 300 is stored as 44.
    return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

SequenceAviOutput::SequenceAviOutput() = default;

SequenceAviOutput::~SequenceAviOutput() {
    close();
}

bool SequenceAviOutput::open(host::Prompts& prompts, const std::string& path,
                             const imagefiles::WorkingImage& image) {
    // An output still open from an earlier sequence ends here, even when this open then fails.
    close();
    std::error_code error;
    // With an error code passed, a failed lookup counts as "does not exist" instead of throwing;
    // replaceExisting = false below still guards an existing file.
    if (std::filesystem::exists(path, error)) {
        prompts.message("The AVI file name is already in use");
        return false;
    }
    // Integer division drops the remainder: 642 becomes 640, whose rows of 1920 bytes end on a
    // 4-byte boundary and so need no padding. Widths below 4 become 0 and are refused.
    const int width = image.imageWidth / 4 * 4;
    const int height = image.imageHeight;
    if (width <= 0 || height <= 0) return false;

    sources::AviStatus status = sources::AviStatus::ok;
    sources::AviWriteOptions options;
    options.replaceExisting = false;
    sources::AviFilePtr file = sources::CreateAviFile(path, &status, options);
    if (!file) {
        // Made by someone else in the meantime: still not ours to replace.
        if (status == sources::AviStatus::fileExists)
            prompts.message("The AVI file name is already in use");
        return false;
    }
    sources::BitmapInfoHeader format;
    format.width = width;
    format.height = height;
    format.bitCount = 24;
    format.compression = 0;
    // The product is formed in 64 bits so that the int multiplication cannot overflow.
    format.sizeImage = static_cast<std::uint32_t>(static_cast<std::uint64_t>(width) * height * 3);
    if (sources::CreateStream(*file, sequenceStreamHeader(width, height)) !=
            sources::AviStatus::ok ||
        sources::SetFormat(*file, format) != sources::AviStatus::ok) {
        sources::ReleaseFile(file);
        return false;
    }
    // The buffer is allocated once for all frames. Running out of memory costs the sequence its
    // AVI output but lets no exception out of open.
    try {
        buffer_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    } catch (const std::bad_alloc&) {
        sources::ReleaseFile(file);
        return false;
    }
    file_ = std::move(file);
    // Both widths are needed later: frameWidth_ is the number of pixels written per row,
    // imageWidth_ the distance between rows in the planes.
    frameWidth_ = width;
    imageWidth_ = image.imageWidth;
    imageHeight_ = image.imageHeight;
    framesWritten_ = 0;
    return true;
}

bool SequenceAviOutput::append(const imagefiles::WorkingImage& image) {
    if (!file_) return false;
    const std::size_t n = image.pixelCount();
    // The loops below read through raw pointers, so size and plane lengths are settled first.
    // Green and blue count only for colour images.
    bool usable = image.imageWidth == imageWidth_ && image.imageHeight == imageHeight_ &&
                  image.planeRed.size() >= n;
    if (image.colourImages)
        usable = usable && image.planeGreen.size() >= n && image.planeBlue.size() >= n;
    if (!usable) {
        close();
        return false;
    }
    const int w = frameWidth_;
    const int h = imageHeight_;
    std::uint8_t* out = buffer_.data();
    for (int i = 0; i < h; ++i) {
        // Rows are written last first, the bottom-up order of a bitmap with positive height: for h
        // = 480 the first row written is plane row 479.
        const std::size_t row =
            static_cast<std::size_t>(h - 1 - i) * static_cast<std::size_t>(imageWidth_);
        const std::int32_t* r = image.planeRed.data() + row;
        if (image.colourImages) {
            const std::int32_t* g = image.planeGreen.data() + row;
            const std::int32_t* b = image.planeBlue.data() + row;
            // Each pixel goes out as blue, green, red. Stopping at w leaves out the up to three
            // rightmost columns that open cut off.
            for (int j = 0; j < w; ++j) {
                *out++ = low8(b[j]);
                *out++ = low8(g[j]);
                *out++ = low8(r[j]);
            }
        } else {
            for (int j = 0; j < w; ++j) {
                const std::uint8_t v = low8(r[j]);
                *out++ = v;
                *out++ = v;
                *out++ = v;
            }
        }
    }
    // framesWritten_ doubles as the index of this frame, so it moves on only after a successful
    // write.
    if (sources::WriteFrame(*file_, framesWritten_, buffer_, true) != sources::AviStatus::ok) {
        close();
        return false;
    }
    ++framesWritten_;
    return true;
}

void SequenceAviOutput::close() {
    // isOpen and append go by file_ alone, so they depend on it being null once released.
    if (file_) sources::ReleaseFile(file_);
    buffer_ = {};
}

bool loadBrightestAviFrame(host::Prompts& prompts, const std::string& path,
                           imagefiles::WorkingImage& image) {
    sources::VideoStreamPtr stream = sources::OpenVideoStream(path);
    if (!stream) return false;
    sources::FrameReaderPtr reader = sources::OpenFrameReader(*stream);
    if (!reader) return false;

    const std::int64_t length = sources::StreamLength(*stream);
    BrightestFrame brightest;
    // The reader reuses its bitmap, so the brightest frame so far is copied;
    // the others are only read where they are.
    std::vector<std::uint8_t> winner;
    int winnerBits = 0;
    std::size_t winnerStride = 0;
    for (std::int64_t n = 0; n < length; ++n) {
        const sources::PackedBitmap* bitmap = sources::ReadFrame(*reader, n);
        if (!bitmap) continue;  // a frame that cannot be read is passed over
        // The size is checked on every readable frame before its pixels are looked at, since the
        // winner is later stored with the image's own width and height.
        if (bitmap->header.width != image.imageWidth ||
            bitmap->header.height != image.imageHeight) {
            prompts.message("AVI format error");
            break;
        }
        const sources::BitmapInfoHeader& h = bitmap->header;
        const BitmapFrameView view{h.width, h.height, h.bitCount, bitmap->pixels, bitmap->stride()};
        if (brightest.offer(static_cast<int>(n), frameBrightness(view))) {
            winner.assign(view.pixels.begin(), view.pixels.end());
            winnerBits = view.bitsPerPixel;
            winnerStride = view.stride;
        }
    }
    // When no frame could be read the planes keep their old contents, and the result is still
    // true.
    if (brightest.winner())
        storeAviFrame(image, BitmapFrameView{image.imageWidth, image.imageHeight, winnerBits,
                                             winner, winnerStride});
    return true;
}

}  // namespace nj::capture
