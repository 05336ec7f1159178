/*
 * Rebuilds full pictures from interlaced half pictures at two levels: one function merges the raw
 * bytes of two bitmap frames into a new frame, the other interpolates the even rows of a working
 * image in place. They share no state.
 */
#include "capture/sac8fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace nj::capture {

std::optional<imagefiles::DibFrame> interleaveFields(const imagefiles::DibFrame& first,
                                                     const imagefiles::DibFrame& second) {
    if (first.width != second.width || first.height != second.height ||
        first.bitsPerPixel != second.bitsPerPixel || first.compression != second.compression ||
        first.width <= 0 || first.height <= 0 || first.bitsPerPixel % 8 != 0)
        return std::nullopt;
    // Rows count as packed, without padding: 640 pixels of 24 bits take 1920 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(first.width) * (first.bitsPerPixel / 8);
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(first.height);
    if (first.pixels.size() < bytes || second.pixels.size() < bytes) return std::nullopt;

    imagefiles::DibFrame out = first;
    for (int r = 0; r < first.height; ++r) {
        const bool odd = r % 2 != 0;
        // With four rows, row 1 reads row 2, while row 3 would read row 4 and is clamped to 3.
        const int from = odd ? std::min(r + 1, first.height - 1) : r;
        const std::uint8_t* src = (odd ? first : second).pixels.data() + from * rowBytes;
        std::memcpy(out.pixels.data() + r * rowBytes, src, rowBytes);
    }
    return out;
}

void fillSingleField(imagefiles::WorkingImage& image) {
    const int width = image.imageWidth;
    const int height = image.imageHeight;
    if (width <= 0 || height < 2) return;
    const auto w = static_cast<std::size_t>(width);
    for (int channel = 0; channel < image.channelCount(); ++channel) {
        imagefiles::Plane& plane = image.plane(channel);
        if (plane.size() < image.pixelCount()) continue;
        std::int32_t* p = plane.data();
        std::copy_n(p + w, w, p);
        // Only odd rows are read and even ones written, so no interpolated value feeds another.
        for (int y = 2; y < height; y += 2) {
            std::int32_t* row = p + y * w;
            const std::int32_t* above = row - w;
            if (y + 1 >= height) {
                std::copy_n(above, w, row);
                continue;
            }
            const std::int32_t* below = row + w;
            // The 64-bit sum cannot overflow; division truncates toward zero, so 5 and 8 give 6,
            // -5 and -8 give -6.
            for (std::size_t x = 0; x < w; ++x)
                row[x] =
                    static_cast<std::int32_t>((static_cast<std::int64_t>(above[x]) + below[x]) / 2);
        }
    }
}

}  // namespace nj::capture
