/*
 * Adds frames to running sums and copies the latest one to keep. The planes are added to, not set,
 * so the caller clears them before the first frame. Rows are taken as width * 3 bytes with no
 * padding.
 */
#include "bench/addframereference.h"

#include <cstring>

namespace nj::bench {

void referenceAddMono24(const std::uint8_t* frame, int width, int height, std::int32_t* plane,
                        std::uint8_t* keep) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::memcpy(keep, frame, rowBytes * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* src = frame + row * rowBytes;
        // Turns the frame the right way up: with height 3, row 0 goes to plane row 2. A pixel adds
        // at most 3 * 255 = 765.
        std::int32_t* dst = plane + static_cast<std::size_t>(height - 1 - row) * width;
        for (int x = 0; x < width; ++x) dst[x] += src[3 * x] + src[3 * x + 1] + src[3 * x + 2];
    }
}

void referenceAddColour24(const std::uint8_t* frame, int width, int height, std::int32_t* red,
                          std::int32_t* green, std::int32_t* blue, std::uint8_t* keep) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::memcpy(keep, frame, rowBytes * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* src = frame + row * rowBytes;
        const std::size_t first = static_cast<std::size_t>(height - 1 - row) * width;
        for (int x = 0; x < width; ++x) {
            // Red is the third byte, as the frame stores blue first.
            red[first + x] += src[3 * x + 2];
            green[first + x] += src[3 * x + 1];
            blue[first + x] += src[3 * x];
        }
    }
}

}  // namespace nj::bench
