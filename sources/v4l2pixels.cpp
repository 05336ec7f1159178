/*
 * Turns one raw capture frame into packed 24-bit BGR or 8-bit grey. convertFrame drives the work:
 * it looks the fourcc up in a table of known formats, refuses data shorter than minimumFrameBytes,
 * sizes the output and hands both buffers to the converter for that format, with Bayer and JPEG
 * data going to convertBayerToBgr and decodeJpegToBgr. The row converters take bare pointers and
 * check no lengths, so a direct caller has to do the size check first. The only state kept between
 * calls is a set of YUV tables that is read-only once built.
 */
#include "sources/v4l2pixels.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace nj::sources {

namespace {

// BT.601 limited range in 16.16 fixed point, one table per term so that a
// pixel costs five look-ups and no multiplication.
struct YuvTables {
    // Chroma entries are zero at index 128, so a pixel with U = V = 128 gets the same value in all
    // three channels.
    std::array<std::int32_t, 256> y{}, vr{}, ug{}, vg{}, ub{};

    YuvTables() {
        for (int i = 0; i < 256; ++i) {
            // The added 32768 is one half in 16.16, which makes the later shift round instead of
            // cut. It sits in the y table alone because each channel adds exactly one y term.
            // White, Y = 235, gives 254.99 + 0.5 and so 255.
            y[i] = static_cast<std::int32_t>(1.164383 * 65536.0 * (i - 16) + 32768.0);
            vr[i] = static_cast<std::int32_t>(1.596027 * 65536.0 * (i - 128));
            ug[i] = static_cast<std::int32_t>(0.391762 * 65536.0 * (i - 128));
            vg[i] = static_cast<std::int32_t>(0.812968 * 65536.0 * (i - 128));
            ub[i] = static_cast<std::int32_t>(2.017232 * 65536.0 * (i - 128));
        }
    }
};

// Built on the first call; C++ makes that initialisation thread-safe, and later calls only read.
const YuvTables& yuvTables() {
    static const YuvTables tables;
    return tables;
}

// The shift rounds negative values down, so they stay negative and clamp to 0.
inline std::uint8_t clampToByte(std::int32_t fixed) {
    const std::int32_t v = fixed >> 16;
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// y, u and v index 256-entry tables and must be byte values. For example Y 81, U 90, V 240 has a
// base of 76.18: blue falls to -0.47 and clamps to 0, green comes to 0.02 and red to 254.94,
// giving 0, 0, 254.
inline void yuvPixel(const YuvTables& t, int y, int u, int v, std::uint8_t* bgr) {
    const std::int32_t base = t.y[y];
    bgr[0] = clampToByte(base + t.ub[u]);
    bgr[1] = clampToByte(base - t.ug[u] - t.vg[v]);
    bgr[2] = clampToByte(base + t.vr[v]);
}

// Bytes of the 4-byte groups that carry a row of packed 4:2:2 pixels.
std::size_t packed422GroupBytes(int width) {
    // Rounds an odd width up to a whole group: 5 pixels need 12 bytes, though width * 2 is only
    // 10.
    return static_cast<std::size_t>(width + 1) / 2 * 4;
}

// Packed 4:2:2 with the byte offsets of Y0, U, Y1, V inside each 4-byte
// group. A row of odd width ends in half a group (Y and U, or U and Y) when
// the driver's line is only width * 2 bytes long; that last pixel then takes
// the V of the group before it, the nearest colour sample there is.
void convertPacked422(const std::uint8_t* src, int width, int height, int bytesPerLine, int y0,
                      int u, int y1, int v, std::uint8_t* dst) {
    const YuvTables& t = yuvTables();
    const bool wholeLastGroup =
        static_cast<std::size_t>(std::max(bytesPerLine, 0)) >= packed422GroupBytes(width);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + static_cast<std::size_t>(row) * bytesPerLine;
        std::uint8_t* d = dst + static_cast<std::size_t>(row) * width * 3;
        int x = 0;
        // Neutral V, used when the width is 1 and no earlier group exists.
        int lastV = 128;
        // Takes whole groups only; an odd last pixel is left for the line after the loop.
        for (; x + 1 < width; x += 2, s += 4, d += 6) {
            yuvPixel(t, s[y0], s[u], s[v], d);
            yuvPixel(t, s[y1], s[u], s[v], d + 3);
            lastV = s[v];
        }
        // Half a group: Y0 and U lie in its first two bytes in both orders.
        if (x < width) yuvPixel(t, s[y0], s[u], wholeLastGroup ? s[v] : lastV, d);
    }
}

struct Dispatch {
    std::uint32_t fourcc;
    int bitsPerPixel;  // of the raw data; 0 for compressed
};

// A format added here also needs its own case in convertFrame, or its data ends up in the JPEG
// decoder. Keep the array size exact: a spare entry would be all zeros and make fourcc 0 count as
// a known compressed format.
constexpr std::array<Dispatch, 14> knownFormats{{
    {V4L2_PIX_FMT_YUYV, 16},
    {V4L2_PIX_FMT_UYVY, 16},
    {V4L2_PIX_FMT_GREY, 8},
    {V4L2_PIX_FMT_Y10, 16},
    {V4L2_PIX_FMT_Y12, 16},
    {V4L2_PIX_FMT_Y16, 16},
    {V4L2_PIX_FMT_RGB24, 24},
    {V4L2_PIX_FMT_BGR24, 24},
    {V4L2_PIX_FMT_SBGGR8, 8},
    {V4L2_PIX_FMT_SGBRG8, 8},
    {V4L2_PIX_FMT_SGRBG8, 8},
    {V4L2_PIX_FMT_SRGGB8, 8},
    {V4L2_PIX_FMT_MJPEG, 0},
    {V4L2_PIX_FMT_JPEG, 0},
}};

const Dispatch* find(std::uint32_t fourcc) {
    for (const Dispatch& d : knownFormats)
        if (d.fourcc == fourcc) return &d;
    return nullptr;
}

}  // namespace

bool isConvertibleFormat(std::uint32_t pixelFormat) {
    return find(pixelFormat) != nullptr;
}

bool isCompressedFormat(std::uint32_t pixelFormat) {
    const Dispatch* d = find(pixelFormat);
    return d && d->bitsPerPixel == 0;
}

// Also 0 for unknown formats and empty dimensions, so a result of 0 does not mean that the layout
// is usable.
std::size_t minimumFrameBytes(const RawLayout& layout) {
    const Dispatch* d = find(layout.pixelFormat);
    if (!d || d->bitsPerPixel == 0 || layout.width <= 0 || layout.height <= 0) return 0;
    const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * d->bitsPerPixel / 8;
    const std::size_t stride =
        std::max(rowBytes, static_cast<std::size_t>(std::max(layout.bytesPerLine, 0)));
    // An odd-width 4:2:2 row read as whole groups needs the last group whole.
    const bool packed422 =
        layout.pixelFormat == V4L2_PIX_FMT_YUYV || layout.pixelFormat == V4L2_PIX_FMT_UYVY;
    // Must agree with wholeLastGroup in convertPacked422, which decides whether the last V is
    // read. YUYV 5 x 2 with 16-byte lines needs 16 + 12 = 28 bytes; with 10-byte lines it needs 10
    // + 10 = 20.
    const std::size_t lastRow = packed422 && stride >= packed422GroupBytes(layout.width)
                                    ? packed422GroupBytes(layout.width)
                                    : rowBytes;
    // The last row counts without its padding, so a buffer that stops right after the final pixels
    // is accepted.
    return stride * (layout.height - 1) + lastRow;
}

std::string fourccText(std::uint32_t pixelFormat) {
    std::string text(4, ' ');
    // The first character is in the lowest byte; unprintable bytes are passed through as they are.
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((pixelFormat >> (8 * i)) & 0xFF);
    return text;
}

void convertYuyvToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                      std::uint8_t* dst) {
    convertPacked422(src, width, height, bytesPerLine, 0, 1, 2, 3, dst);
}

void convertUyvyToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                      std::uint8_t* dst) {
    convertPacked422(src, width, height, bytesPerLine, 1, 0, 3, 2, dst);
}

void convertRgb24ToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                       std::uint8_t* dst) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + static_cast<std::size_t>(row) * bytesPerLine;
        std::uint8_t* d = dst + static_cast<std::size_t>(row) * width * 3;
        for (int x = 0; x < width; ++x, s += 3, d += 3) {
            // Blue is written before s[0] is read, so converting in place would lose the red
            // value.
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
}

void convertBgr24ToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                       std::uint8_t* dst) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int row = 0; row < height; ++row)
        std::memcpy(dst + row * rowBytes, src + static_cast<std::size_t>(row) * bytesPerLine,
                    rowBytes);
}

void copyGrey(const std::uint8_t* src, int width, int height, int bytesPerLine, std::uint8_t* dst) {
    for (int row = 0; row < height; ++row)
        std::memcpy(dst + static_cast<std::size_t>(row) * width,
                    src + static_cast<std::size_t>(row) * bytesPerLine, width);
}

int greyBitsOf(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
        case V4L2_PIX_FMT_GREY:
            return 8;
        case V4L2_PIX_FMT_Y10:
            return 10;
        case V4L2_PIX_FMT_Y12:
            return 12;
        case V4L2_PIX_FMT_Y16:
            return 16;
        default:
            return 0;
    }
}

void narrowGrey(const std::uint8_t* src, int width, int height, int bytesPerLine, int bits,
                std::uint8_t* dst) {
    // bits must be at least 8, or the shift count turns negative.
    const int shift = bits - 8;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + static_cast<std::size_t>(row) * bytesPerLine;
        std::uint8_t* d = dst + static_cast<std::size_t>(row) * width;
        for (int x = 0; x < width; ++x) {
            // Joined byte by byte, low byte first, so the result does not depend on the host's
            // byte order.
            const unsigned v = s[2 * x] | (unsigned{s[2 * x + 1]} << 8);
            // The cap catches samples with bits set above the significant ones: for Y10, 1023 >> 2
            // is 255, but 1024 >> 2 would be 256 and wrap to 0.
            d[x] = static_cast<std::uint8_t>(std::min(v >> shift, 255u));
        }
    }
}

void expandGreyToBgr(const std::uint8_t* src, std::size_t pixelCount, std::uint8_t* dst) {
    // dst advances three times as fast as src, so the two must not share a buffer.
    for (std::size_t i = 0; i < pixelCount; ++i, dst += 3) dst[0] = dst[1] = dst[2] = src[i];
}

bool convertFrame(const RawLayout& layout, std::span<const std::uint8_t> data, VideoFrame& out) {
    const Dispatch* d = find(layout.pixelFormat);
    if (!d || layout.width <= 0 || layout.height <= 0) return false;
    const int w = layout.width;
    const int h = layout.height;
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    const int wideBits = greyBitsOf(layout.pixelFormat);
    const bool grey = wideBits != 0;
    // Compressed frames have no predictable length, so only raw formats are checked here.
    if (d->bitsPerPixel != 0 && data.size() < minimumFrameBytes(layout)) return false;
    // A line length that is zero, negative or too small is replaced by the unpadded row size, the
    // same rule minimumFrameBytes applies.
    const int stride = std::max(layout.bytesPerLine, w * d->bitsPerPixel / 8);

    // Resized only after the checks above, and before data() is taken because resizing may move
    // the storage.
    out.pixels.resize(grey ? pixels : pixels * 3);
    std::uint8_t* dst = out.pixels.data();
    const std::uint8_t* src = data.data();
    switch (layout.pixelFormat) {
        case V4L2_PIX_FMT_YUYV:
            convertYuyvToBgr(src, w, h, stride, dst);
            break;
        case V4L2_PIX_FMT_UYVY:
            convertUyvyToBgr(src, w, h, stride, dst);
            break;
        case V4L2_PIX_FMT_GREY:
            copyGrey(src, w, h, stride, dst);
            break;
        case V4L2_PIX_FMT_Y10:
        case V4L2_PIX_FMT_Y12:
        case V4L2_PIX_FMT_Y16:
            narrowGrey(src, w, h, stride, wideBits, dst);
            break;
        case V4L2_PIX_FMT_RGB24:
            convertRgb24ToBgr(src, w, h, stride, dst);
            break;
        case V4L2_PIX_FMT_BGR24:
            convertBgr24ToBgr(src, w, h, stride, dst);
            break;
        case V4L2_PIX_FMT_SBGGR8:
            convertBayerToBgr(src, w, h, stride, BayerPattern::bggr, dst);
            break;
        case V4L2_PIX_FMT_SGBRG8:
            convertBayerToBgr(src, w, h, stride, BayerPattern::gbrg, dst);
            break;
        case V4L2_PIX_FMT_SGRBG8:
            convertBayerToBgr(src, w, h, stride, BayerPattern::grbg, dst);
            break;
        case V4L2_PIX_FMT_SRGGB8:
            convertBayerToBgr(src, w, h, stride, BayerPattern::rggb, dst);
            break;
        // Only MJPEG and JPEG get here, as find has already turned unknown formats away. A failed
        // decode leaves pixels resized and perhaps partly written, while width, height and
        // bitsPerPixel keep their old values.
        default:
            if (!decodeJpegToBgr(data, w, h, dst)) return false;
            break;
    }
    // sequence and capturedAt are not touched here and keep whatever the caller had in them.
    out.width = w;
    out.height = h;
    out.bitsPerPixel = grey ? 8 : 24;
    return true;
}

}  // namespace nj::sources
