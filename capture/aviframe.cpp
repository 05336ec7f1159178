/*
 * Measures how bright a raw bitmap frame is and copies such a frame into the planes of the working
 * image. Both jobs use the same row helpers, so padding and a missing stride are treated alike.
 * Brightness counts what a short buffer holds, whereas storing demands a complete frame of exactly
 * the image's size. No state is kept between calls, so a caller can measure many frames and store
 * just one.
 */
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "capture/imageops.h"

namespace nj::capture {

namespace {

// Pixel data in one row, without padding. Zero marks a frame with no usable rows: a size that is
// not positive, or a depth below 8 bits, where the division gives 0.
std::size_t rowBytes(const BitmapFrameView& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.bitsPerPixel <= 0) return 0;
    return static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.bitsPerPixel / 8);
}

// A stride below the pixel data, such as 0, means packed rows. A 24-bit frame 5 wide has 15 data
// bytes: stride 16 gives step 16, stride 0 gives 15.
std::size_t rowStep(const BitmapFrameView& frame) {
    return std::max(frame.stride, rowBytes(frame));
}

// Whether the pixels hold every row of the frame.
bool complete(const BitmapFrameView& frame) {
    const std::size_t bytes = rowBytes(frame);
    // The last row needs no padding: 2 rows of 15 bytes at step 16 need 31 bytes, not 32. Testing
    // bytes first keeps height - 1 from going negative.
    return bytes > 0 && frame.pixels.size() >=
                            rowStep(frame) * static_cast<std::size_t>(frame.height - 1) + bytes;
}

#if defined(__SSE2__)
// psadbw against zero adds sixteen bytes in one instruction, into two 64-bit
// lanes that cannot overflow; x86-64 always has it.
std::uint64_t byteSum(const std::uint8_t* bytes, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero;
    __m128i b = zero;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
        a = _mm_add_epi64(a, _mm_sad_epu8(first, zero));
        b = _mm_add_epi64(b, _mm_sad_epu8(second, zero));
    }
    a = _mm_add_epi64(a, b);
    std::uint64_t sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(a)) +
                        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a)));
    // The up to 31 bytes left over are added singly, so nothing past n is read.
    for (; i < n; ++i) sum += bytes[i];
    return sum;
}
#else
// Blocks small enough for a 32-bit sum, which vector units add four times
// as many of at once as 64-bit ones.
std::uint64_t byteSum(const std::uint8_t* bytes, std::size_t n) {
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
#endif

}  // namespace

// Sum of the 16-bit little-endian values of the rows.
std::uint64_t wideBrightness(const BitmapFrameView& frame) {
    const std::size_t bytes = rowBytes(frame);
    const std::size_t step = rowStep(frame);
    const std::size_t size = frame.pixels.size();
    std::uint64_t sum = 0;
    for (std::size_t r = 0, start = 0; r < static_cast<std::size_t>(frame.height) && start < size;
         ++r, start += step) {
        const std::uint8_t* p = frame.pixels.data() + start;
        // A buffer that ends inside a row counts its whole 16-bit values; an odd last byte is
        // dropped.
        const std::size_t n = std::min(bytes, size - start) / 2;
        for (std::size_t i = 0; i < n; ++i) sum += p[2 * i] | p[2 * i + 1] << 8;
    }
    return sum;
}

// The plain total of the samples, not weighted by colour or divided by the pixel count, so results
// compare only between frames of one size and depth.
std::uint64_t frameBrightness(const BitmapFrameView& frame) {
    if (frame.fullDepth) return wideBrightness(frame);
    const std::size_t bytes = rowBytes(frame);
    const std::size_t step = rowStep(frame);
    const std::size_t size = frame.pixels.size();
    if (step == bytes)
        return byteSum(frame.pixels.data(),
                       std::min(bytes * static_cast<std::size_t>(frame.height), size));
    // Padded rows one by one; a short buffer counts what it holds.
    std::uint64_t sum = 0;
    for (std::size_t r = 0, start = 0; r < static_cast<std::size_t>(frame.height) && start < size;
         ++r, start += step)
        sum += byteSum(frame.pixels.data() + start, std::min(bytes, size - start));
    return sum;
}

// Every check comes before the first write, so a false return leaves the planes as they were. The
// planes must already hold the image's pixel count; nothing is allocated here.
bool storeAviFrame(imagefiles::WorkingImage& image, const BitmapFrameView& frame) {
    const int w = frame.width;
    const int h = frame.height;
    if (w <= 0 || h <= 0 || w != image.imageWidth || h != image.imageHeight) return false;
    const int bits = frame.bitsPerPixel;
    const bool wide = frame.fullDepth && (bits == 16 || bits == 48);
    if (bits != 24 && bits != 8 && !wide) return false;
    if (!complete(frame)) return false;
    const std::size_t n = image.pixelCount();
    const bool colour = image.colourImages;
    for (int c = 0; c < image.channelCount(); ++c) {
        if (image.plane(c).size() < n) return false;
    }

    const std::size_t bytes = static_cast<std::size_t>(frame.bitsPerPixel / 8);
    const std::size_t step = rowStep(frame);
    const auto value16 = [](const std::uint8_t* p) { return std::int32_t{p[0]} | p[1] << 8; };
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* src = frame.pixels.data() + r * step;
        // Buffer rows fill the image from the bottom up: with h = 480, row 0 of the buffer lands
        // in image row 479.
        const std::size_t first = static_cast<std::size_t>(h - 1 - r) * static_cast<std::size_t>(w);
        std::int32_t* mono = image.planeRed.data() + first;
        if (wide) {
            // Full-depth values, whole.
            for (int x = 0; x < w; ++x) {
                if (bits == 16) {
                    const std::int32_t v = value16(src + 2 * x);
                    mono[x] = v;
                    if (colour) image.planeGreen[first + x] = image.planeBlue[first + x] = v;
                    continue;
                }
                const std::uint8_t* p = src + 6 * x;
                const std::int32_t b = value16(p), g = value16(p + 2), red = value16(p + 4);
                if (colour) {
                    mono[x] = red;
                    image.planeGreen[first + x] = g;
                    image.planeBlue[first + x] = b;
                } else {
                    // A monochrome image keeps the sum of the channels, not their mean: up to 3 *
                    // 65535 = 196605, more than 16 bits hold.
                    mono[x] = b + g + red;
                }
            }
        } else if (bytes == 3 && colour) {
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
