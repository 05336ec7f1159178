#include <algorithm>

#include "capture/imageops.h"
#include "capture/vectorversions.h"

namespace nj::capture {

namespace {

std::size_t frameBytes(const BitmapFrameView& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.bitsPerPixel <= 0) return 0;
    return static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) *
           static_cast<std::size_t>(frame.bitsPerPixel / 8);
}

// The bytes are added in blocks small enough for a 32-bit sum, which the
// vector units add four times as many of at once as 64-bit ones.
NJ_VECTOR_VERSIONS std::uint64_t byteSum(const std::uint8_t* bytes, std::size_t n) {
    constexpr std::size_t block = std::size_t{1} << 16;  // 255 * block < 2^32
    std::uint64_t sum = 0;
    for (std::size_t start = 0; start < n; start += block) {
        const std::size_t end = std::min(n, start + block);
        std::uint32_t part = 0;
        for (std::size_t i = start; i < end; ++i) part += bytes[i];
        sum += part;
    }
    return sum;
}

}  // namespace

std::uint64_t frameBrightness(const BitmapFrameView& frame) {
    return byteSum(frame.pixels.data(), std::min(frameBytes(frame), frame.pixels.size()));
}

bool storeAviFrame(WorkingImage& image, const BitmapFrameView& frame) {
    const int w = frame.width;
    const int h = frame.height;
    if (w <= 0 || h <= 0 || w != image.imageWidth || h != image.imageHeight) return false;
    if (frame.bitsPerPixel != 24 && frame.bitsPerPixel != 8) return false;
    if (frame.pixels.size() < frameBytes(frame)) return false;
    const std::size_t n = image.pixelCount();
    const bool colour = image.colourImages;
    for (int c = 0; c < image.channelCount(); ++c) {
        if (image.plane(c).size() < n) return false;
    }

    const std::size_t bytes = static_cast<std::size_t>(frame.bitsPerPixel / 8);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytes;
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* src = frame.pixels.data() + r * rowBytes;
        const std::size_t first = static_cast<std::size_t>(h - 1 - r) * static_cast<std::size_t>(w);
        std::int32_t* mono = image.planeRed.data() + first;
        if (bytes == 3 && colour) {
            std::int32_t* g = image.planeGreen.data() + first;
            std::int32_t* b = image.planeBlue.data() + first;
            for (int x = 0; x < w; ++x, src += 3) {
                mono[x] = src[2];
                g[x] = src[1];
                b[x] = src[0];
            }
        } else if (bytes == 3) {
            for (int x = 0; x < w; ++x, src += 3) mono[x] = src[0] + src[1] + src[2];
        } else {
            std::copy_n(src, w, mono);
            if (colour) {
                std::copy_n(src, w, image.planeGreen.data() + first);
                std::copy_n(src, w, image.planeBlue.data() + first);
            }
        }
    }
    return true;
}

}  // namespace nj::capture
