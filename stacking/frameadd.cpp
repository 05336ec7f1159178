/*
 * Adds one video frame into int32 sum planes at a whole-pixel shift, reading the bitmap's bytes
 * directly. addFrameShifted checks size, depth and buffer lengths, cuts the frame down to the part
 * that lands inside the planes, and hands each remaining row to the row adder for its depth. The
 * row adders do no bounds checks of their own and rely wholly on that cut. Nothing is kept between
 * calls; the sums belong to the caller.
 */
#include "stacking/frameadd.h"

#include <algorithm>

#include "common/vectorversions.h"

namespace nj::stacking {

namespace {

NJ_AVX2_VERSIONS
void addGreyRow(std::int32_t* __restrict sum, const std::uint8_t* __restrict src, int n) {
    for (int i = 0; i < n; ++i) sum[i] += src[i];
}

NJ_AVX2_VERSIONS
void addMonoRow(std::int32_t* __restrict sum, const std::uint8_t* __restrict src, int n) {
    // The bytes are widened to int before they are added, so a white pixel gives 255 + 255 + 255 =
    // 765 instead of wrapping at 256.
    for (int i = 0; i < n; ++i) sum[i] += src[3 * i] + src[3 * i + 1] + src[3 * i + 2];
}

NJ_AVX2_VERSIONS
void addColourRow(std::int32_t* __restrict red, std::int32_t* __restrict green,
                  std::int32_t* __restrict blue, const std::uint8_t* __restrict src, int n) {
    for (int i = 0; i < n; ++i) {
        blue[i] += src[3 * i];
        green[i] += src[3 * i + 1];
        red[i] += src[3 * i + 2];
    }
}

// Full-depth rows: 16-bit little-endian values, one (grey) or three (blue,
// green, red) a pixel.
std::int32_t at16(const std::uint8_t* p) {
    return std::int32_t{p[0]} | p[1] << 8;
}

// 16 bits means one grey value a pixel, which in colour work goes into all three planes alike.
// Without colour only sums[0] may be touched, since the caller passes null for the other two.
void addWideRow(std::int32_t* const sums[3], std::size_t target, const std::uint8_t* src, int n,
                int bits, bool colour) {
    for (int i = 0; i < n; ++i) {
        if (bits == 16) {
            const std::int32_t v = at16(src + 2 * i);
            for (int c = 0; c < (colour ? 3 : 1); ++c) sums[c][target + i] += v;
            continue;
        }
        const std::uint8_t* p = src + 6 * i;
        const std::int32_t b = at16(p), g = at16(p + 2), r = at16(p + 4);
        if (colour) {
            sums[0][target + i] += r;
            sums[1][target + i] += g;
            sums[2][target + i] += b;
        } else {
            sums[0][target + i] += b + g + r;
        }
    }
}

}  // namespace

bool addFrameShifted(const sources::PackedBitmap& frame, imagefiles::Plane* const sums[3],
                     bool colour, int width, int height, int shiftX, int shiftY) {
    const int bits = frame.header.bitCount;
    if (frame.header.width != width || frame.header.height != height ||
        (bits != 8 && bits != 24 && !(frame.fullDepth && (bits == 16 || bits == 48))))
        return false;
    const std::size_t stride = frame.stride();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (frame.pixels.size() < stride * static_cast<std::size_t>(height)) return false;
    // Checked before the first row is added, so a refusal leaves every plane as it was.
    for (int c = 0; c < (colour ? 3 : 1); ++c)
        if (!sums[c] || sums[c]->size() < pixels) return false;
    // Source columns and rows whose targets lie inside.
    const int firstX = std::max(0, -shiftX), lastX = std::min(width - 1, width - 1 - shiftX);
    // With height 480 and shiftY 5, source rows 5 to 479 land on target rows 0 to 474; with shiftY
    // -5, rows 0 to 474 land on 5 to 479.
    const int firstY = std::max(0, shiftY), lastY = std::min(height - 1, height - 1 + shiftY);
    // A shift that moves the whole frame outside is not a failure: the caller counts the frame as
    // added. Leaving here also keeps n above 0 below.
    if (firstX > lastX || firstY > lastY) return true;
    const int n = lastX - firstX + 1;
    const int bytes = bits / 8;
    for (int y = firstY; y <= lastY; ++y) {
        // Bitmap rows are stored bottom up and plane rows top down, so y = 0 reads the last stored
        // row.
        const std::uint8_t* src = frame.pixels.data() +
                                  static_cast<std::size_t>(height - 1 - y) * stride +
                                  static_cast<std::size_t>(firstX) * bytes;
        const std::size_t target =
            static_cast<std::size_t>(y - shiftY) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(firstX + shiftX);
        if (bits == 16 || bits == 48) {
            std::int32_t* const planes[3] = {sums[0]->data(), colour ? sums[1]->data() : nullptr,
                                             colour ? sums[2]->data() : nullptr};
            addWideRow(planes, target, src, n, bits, colour);
        } else if (bits == 8) {
            for (int c = 0; c < (colour ? 3 : 1); ++c) addGreyRow(sums[c]->data() + target, src, n);
        } else if (colour) {
            addColourRow(sums[0]->data() + target, sums[1]->data() + target,
                         sums[2]->data() + target, src, n);
        } else {
            addMonoRow(sums[0]->data() + target, src, n);
        }
    }
    return true;
}

}  // namespace nj::stacking
