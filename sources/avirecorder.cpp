/*
 * Turns top-down frames from a video source into the bottom-up DIB frames of an AVI file. open
 * fixes size, format and stride and sets up the writer; write converts each frame into the shared
 * buffer dib_ and passes it on; finish releases the file. A null file_ means no recording is open,
 * and it becomes null again after a failed write.
 */
#include "sources/avirecorder.h"

#include <algorithm>
#include <cmath>

#include "sources/v4l2pixels.h"

namespace nj::sources {

// The scale is the rounded number of microseconds per frame: 25 gives 40000, 30 gives 33333. The
// clamp keeps it above 0, which the writer refuses, and within 32 bits. Zero, negative or NaN
// input keeps the default rate.
AviRate aviRateOf(double framesPerSecond) {
    AviRate r;
    if (framesPerSecond > 0.0)
        r.scale = static_cast<std::uint32_t>(
            std::clamp(std::llround(1000000.0 / framesPerSecond), 1LL, 4000000000LL));
    return r;
}

bool AviRecorder::open(const std::string& path, const Format& format) {
    // A recording still open is dropped, not finished.
    AbandonFile(file_);
    frames_ = 0;
    if (format.width <= 0 || format.height <= 0) return false;
    const int bits = format.grey ? 8 : 24;
    // Held locally until stream and format are accepted, so file_ stays null when open fails.
    AviFilePtr file = CreateAviFile(path);
    if (!file) return false;
    AviStreamHeader header;
    header.fccHandler = fourCC('D', 'I', 'B', ' ');
    header.rate = format.rate.rate;
    header.scale = format.rate.scale;
    header.frame = AviRect{0, 0, format.width, format.height};
    BitmapInfoHeader bitmap;
    bitmap.width = format.width;
    bitmap.height = format.height;
    bitmap.bitCount = static_cast<std::uint16_t>(bits);
    stride_ = dibStride(format.width, bits);
    bitmap.sizeImage =
        static_cast<std::uint32_t>(stride_ * static_cast<std::size_t>(format.height));
    std::vector<RgbQuad> greyTable;
    if (format.grey) {
        bitmap.clrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            greyTable.push_back({v, v, v, 0});
        }
    }
    if (CreateStream(*file, header) != AviStatus::ok ||
        SetFormat(*file, bitmap, greyTable) != AviStatus::ok) {
        AbandonFile(file);
        return false;
    }
    dib_.assign(bitmap.sizeImage, 0);
    format_ = format;
    file_ = std::move(file);
    return true;
}

bool AviRecorder::write(int width, int height, int bitsPerPixel,
                        std::span<const std::uint8_t> topDown) {
    if (!file_ || width != format_.width || height != format_.height ||
        (bitsPerPixel != 8 && bitsPerPixel != 24) ||
        topDown.size() < static_cast<std::size_t>(width) * height * (bitsPerPixel / 8))
        return false;
    // Bottom row first, rows padded to the stride.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src =
            topDown.data() + static_cast<std::size_t>(y) * width * (bitsPerPixel / 8);
        // The rows are flipped: with a height of 480, source row 0 lands in row 479.
        std::uint8_t* dst = dib_.data() + static_cast<std::size_t>(height - 1 - y) * stride_;
        if (format_.grey && bitsPerPixel == 8) {
            std::copy_n(src, width, dst);
        } else if (format_.grey) {
            // The weights add up to 256, so white stays 255 and no sum overflows the byte; pure
            // red gives 77 * 255 >> 8 = 76.
            for (int x = 0; x < width; ++x, src += 3)  // BT.601 luma in 8.8 fixed point
                dst[x] = static_cast<std::uint8_t>((29 * src[0] + 150 * src[1] + 77 * src[2]) >> 8);
        } else if (bitsPerPixel == 8) {
            expandGreyToBgr(src, static_cast<std::size_t>(width), dst);
        } else {
            std::copy_n(src, static_cast<std::size_t>(width) * 3, dst);
        }
    }
    if (WriteFrame(*file_, frames_, dib_) != AviStatus::ok) {
        AbandonFile(file_);
        return false;
    }
    // Counted only after success, so frames_ remains the index the writer expects next.
    ++frames_;
    return true;
}

void AviRecorder::setRate(const AviRate& rate) {
    if (file_ && SetFrameRate(*file_, rate.rate, rate.scale) == AviStatus::ok) format_.rate = rate;
}

bool AviRecorder::finish() {
    if (!file_) return false;
    // The writer would commit a file without frames, so an empty recording is abandoned instead.
    if (frames_ == 0) {
        AbandonFile(file_);
        return false;
    }
    return ReleaseFile(file_) == AviStatus::ok;
}

}  // namespace nj::sources
