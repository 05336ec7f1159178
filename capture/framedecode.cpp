// Decoding of captured frames into the sum planes. Each pixel layout has its
// own row loop (the layout is a template parameter), so nothing is decided
// per pixel except the arithmetic of that layout.
#include <algorithm>
#include <cstring>

#include "capture/imageops.h"
#include "common/vectorversions.h"

namespace nj::capture {

namespace {

// One decoded pixel, in the 32-bit type of the sum planes.
struct Rgb {
    std::int32_t r, g, b;
};

// Bytes lie in the order blue, green, red. The monochrome value is the plain sum, not an average,
// so it ranges from 0 to 765.
struct Bgr24 {
    static constexpr std::size_t bytes = 3;
    std::int32_t mono(const std::uint8_t* p) const { return p[0] + p[1] + p[2]; }
    Rgb colour(const std::uint8_t* p) const { return {p[2], p[1], p[0]}; }
};

// Same order as Bgr24, with a fourth byte that is skipped.
struct Bgr32 {
    static constexpr std::size_t bytes = 4;
    std::int32_t mono(const std::uint8_t* p) const { return p[0] + p[1] + p[2]; }
    Rgb colour(const std::uint8_t* p) const { return {p[2], p[1], p[0]}; }
};

// Channels keep their 5-bit range of 0 to 31 and are not scaled up to 8 bits. Bytes 0x34 0x12 form
// 0x1234, which splits into red 4, green 17 and blue 20, with a monochrome sum of 41.
struct Rgb555 {
    static constexpr std::size_t bytes = 2;
    Rgb colour(const std::uint8_t* p) const {
        const std::int32_t v = p[0] | (p[1] << 8);
        return {(v >> 10) & 31, (v >> 5) & 31, v & 31};
    }
    std::int32_t mono(const std::uint8_t* p) const {
        const Rgb c = colour(p);
        return c.r + c.g + c.b;
    }
};

// Green has six bits here, so it reaches 63 while red and blue stop at 31; a white pixel sums to
// 125.
struct Rgb565 {
    static constexpr std::size_t bytes = 2;
    Rgb colour(const std::uint8_t* p) const {
        const std::int32_t v = p[0] | (p[1] << 8);
        return {(v >> 11) & 31, (v >> 5) & 63, v & 31};
    }
    std::int32_t mono(const std::uint8_t* p) const {
        const Rgb c = colour(p);
        return c.r + c.g + c.b;
    }
};

struct Palette8 {
    static constexpr std::size_t bytes = 1;
    // A reference, so the table has to outlive the format object; addDibFrame passes the one
    // inside the image.
    const std::array<std::array<std::uint16_t, 256>, 3>& table;
    // In monochrome, reloadPaletteTable puts the sum of the three colours into the red row, so one
    // lookup is enough.
    std::int32_t mono(const std::uint8_t* p) const { return table[imagefiles::red][*p]; }
    Rgb colour(const std::uint8_t* p) const {
        return {table[imagefiles::red][*p], table[imagefiles::green][*p],
                table[imagefiles::blue][*p]};
    }
};

// The byte is the brightness itself: monochrome takes it once rather than three times, and colour
// repeats it in all channels.
struct Grey8 {
    static constexpr std::size_t bytes = 1;
    std::int32_t mono(const std::uint8_t* p) const { return *p; }
    Rgb colour(const std::uint8_t* p) const { return {*p, *p, *p}; }
};

// A clipboard pixel of N little-endian bytes, split by the configured masks.
template <std::size_t N>
struct Masked {
    static constexpr std::size_t bytes = N;
    // Both arrays are indexed by channel and filled by maskedFormat.
    std::uint32_t mask[3];
    std::uint32_t shift[3];

    static std::uint32_t pixel(const std::uint8_t* p) {
        // Widening to 32 unsigned bits before shifting keeps the top byte out of a sign bit. The
        // size tests below stop a short pixel from reading bytes of the next one, or past the end
        // of the frame at the last pixel.
        std::uint32_t v = p[0] | (std::uint32_t{p[1]} << 8);
        if constexpr (N >= 3) v |= std::uint32_t{p[2]} << 16;
        if constexpr (N == 4) v |= std::uint32_t{p[3]} << 24;
        return v;
    }
    // Masks first, then shifts down: with mask 0x7c00 and shift 10, the pixel 0x1234 gives 0x1000
    // and then 4.
    Rgb colour(const std::uint8_t* p) const {
        const std::uint32_t v = pixel(p);
        return {
            static_cast<std::int32_t>((v & mask[imagefiles::red]) >> shift[imagefiles::red]),
            static_cast<std::int32_t>((v & mask[imagefiles::green]) >> shift[imagefiles::green]),
            static_cast<std::int32_t>((v & mask[imagefiles::blue]) >> shift[imagefiles::blue])};
    }
    std::int32_t mono(const std::uint8_t* p) const {
        const Rgb c = colour(p);
        return c.r + c.g + c.b;
    }
};

// Where decoded values go: the image planes, or the drift planes with the
// frame shifted by whole pixels.
struct Target {
    // With one channel just the red pointer is set; the others stay null and must not be used.
    std::int32_t* planes[3]{};
    int channels = 1;
    std::ptrdiff_t stride = 0;  // elements per row
    std::ptrdiff_t rows = 0;
    std::ptrdiff_t offsetX = 0;
    std::ptrdiff_t offsetY = 0;
};

// Picks the planes and their dimensions, and returns nothing when a dimension is not positive or a
// needed plane is too small. Drift planes that were not allocated are therefore refused here,
// before a pixel is written.
std::optional<Target> makeTarget(imagefiles::WorkingImage& image,
                                 std::optional<DriftOffset> drift) {
    Target target;
    target.channels = image.channelCount();
    if (drift) {
        target.stride = image.driftWidth;
        target.rows = image.driftHeight;
        target.offsetX = drift->x;
        target.offsetY = drift->y;
    } else {
        target.stride = image.imageWidth;
        target.rows = image.imageHeight;
    }
    if (target.stride <= 0 || target.rows <= 0) return std::nullopt;
    const auto needed = static_cast<std::size_t>(target.stride * target.rows);
    for (int c = 0; c < target.channels; ++c) {
        imagefiles::Plane& plane = drift ? image.driftPlane(c) : image.plane(c);
        // accumulate clips to stride and rows without looking at plane sizes, so this test is what
        // keeps its writes inside the planes.
        if (plane.size() < needed) return std::nullopt;
        target.planes[c] = plane.data();
    }
    return target;
}

// One row of pixels; restrict tells the compiler that the frame and the
// planes never overlap.
template <class Format>
void addMono(const Format& format, const std::uint8_t* __restrict src, std::int32_t* __restrict dst,
             std::ptrdiff_t count) {
    // Adds to what the plane holds, so successive frames build up a sum.
    for (std::ptrdiff_t i = 0; i < count; ++i) dst[i] += format.mono(src + i * Format::bytes);
}

template <class Format>
void addColour(const Format& format, const std::uint8_t* __restrict src, std::int32_t* __restrict r,
               std::int32_t* __restrict g, std::int32_t* __restrict b, std::ptrdiff_t count) {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const Rgb v = format.colour(src + i * Format::bytes);
        r[i] += v.r;
        g[i] += v.g;
        b[i] += v.b;
    }
}

// Adds width x height pixels, row by row. A shifted frame is clipped at
// every edge of the target: a pixel past the right edge is dropped rather
// than carried into the next row. The frame is also copied into frameBuffer,
// row by row while the row is in the cache.
template <class Format>
NJ_VECTOR_VERSIONS void accumulate(const Format& format, const std::uint8_t* data, int width,
                                   int height, bool bottomUp, const Target& target,
                                   std::uint8_t* copy) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * Format::bytes;
    // Works out which source columns land inside the target. For a width of 640 and a stride of
    // 645, offset 10 keeps columns 0 to 634, and offset -3 keeps columns 3 to 639.
    const std::ptrdiff_t firstX = std::max<std::ptrdiff_t>(0, -target.offsetX);
    const std::ptrdiff_t endX = std::min<std::ptrdiff_t>(width, target.stride - target.offsetX);
    // A frame shifted wholly past one side would give a negative count; 0 makes the loop skip the
    // decoding of its rows.
    const std::ptrdiff_t count = std::max<std::ptrdiff_t>(endX - firstX, 0);
    for (int r = 0; r < height; ++r) {
        // Done before the clipping test, so the copy holds the whole frame even when rows fall
        // outside the target. It keeps the row order of the source, without the flip below.
        if (copy) std::memcpy(copy + r * rowBytes, data + r * rowBytes, rowBytes);
        // For a bottom-up frame the first source row is the lowest image row: with height 480 and
        // no offset, row 0 goes to 479.
        const std::ptrdiff_t y = (bottomUp ? height - 1 - r : r) + target.offsetY;
        if (count == 0 || y < 0 || y >= target.rows) continue;
        const std::uint8_t* src = data + r * rowBytes + firstX * Format::bytes;
        // Adding firstX cancels a negative offset: offset -3 with firstX 3 starts at column 0 of
        // the row.
        const std::ptrdiff_t first = y * target.stride + target.offsetX + firstX;
        if (target.channels == 1) {
            addMono(format, src, target.planes[imagefiles::red] + first, count);
        } else {
            addColour(format, src, target.planes[imagefiles::red] + first,
                      target.planes[imagefiles::green] + first,
                      target.planes[imagefiles::blue] + first, count);
        }
    }
}

// Where the last captured frame is kept, when frameBuffer can hold it.
std::uint8_t* lastFrameCopy(imagefiles::WorkingImage& image, std::size_t bytes) {
    // A null result makes accumulate skip the copy; the frame is still decoded.
    return image.frameBuffer.size() >= bytes ? image.frameBuffer.data() : nullptr;
}

// N and width have to describe the same pixel size, since N sets the bytes read and width selects
// the masks applied to them.
template <std::size_t N>
Masked<N> maskedFormat(const imagefiles::WorkingImage& image, imagefiles::MaskWidth width) {
    Masked<N> format{};
    for (int c = imagefiles::red; c <= imagefiles::blue; ++c) {
        format.mask[c] = image.channelMask[c][width];
        format.shift[c] = image.channelShift[c][width];
    }
    return format;
}

}  // namespace

// Adds a bottom-up frame whose layout follows from its bit depth, compression and palette size.
// The checks come before the first write, so a false return leaves the planes, the palette table
// and frameBuffer untouched.
bool addDibFrame(imagefiles::WorkingImage& image, const imagefiles::DibFrame& frame,
                 std::optional<DriftOffset> drift) {
    const int w = frame.width;
    const int h = frame.height;
    if (w <= 0 || h <= 0 || w != image.imageWidth || h != image.imageHeight) return false;
    const int bits = frame.bitsPerPixel;
    // Compression separates the two 16-bit layouts: 0 is read as 5-5-5 and 3 as 5-6-5, while other
    // values are refused at this depth.
    const bool plain16 = bits == 16 && frame.compression == 0;
    const bool fields16 = bits == 16 && frame.compression == 3;
    // An 8-bit frame needs either 256 colours or a count of 0, which is taken as grey; counts in
    // between are refused.
    const bool palette8 = bits == 8 && frame.coloursUsed == 256;
    const bool grey8 = bits == 8 && frame.coloursUsed == 0;
    if (!(bits == 32 || bits == 24 || plain16 || fields16 || palette8 || grey8)) return false;

    const std::size_t bytes = image.pixelCount() * static_cast<std::size_t>(bits / 8);
    if (frame.pixels.size() < bytes) return false;
    const auto target = makeTarget(image, drift);
    if (!target) return false;

    const std::uint8_t* data = frame.pixels.data();
    std::uint8_t* copy = lastFrameCopy(image, bytes);
    if (bits == 32) {
        accumulate(Bgr32{}, data, w, h, true, *target, copy);
    } else if (bits == 24) {
        accumulate(Bgr24{}, data, w, h, true, *target, copy);
    } else if (plain16) {
        accumulate(Rgb555{}, data, w, h, true, *target, copy);
    } else if (fields16) {
        accumulate(Rgb565{}, data, w, h, true, *target, copy);
    } else if (palette8) {
        // Must come before accumulate, which looks pixels up in this table. A frame without a
        // colour table is decoded with the entries already there.
        if (!frame.colourTable.empty()) reloadPaletteTable(image, frame.colourTable);
        accumulate(Palette8{image.paletteTable}, data, w, h, true, *target, copy);
    } else {
        accumulate(Grey8{}, data, w, h, true, *target, copy);
    }
    return true;
}

// Works like addDibFrame, with two differences: rows run from the top down, and the channels are
// split by the image's masks and shifts rather than by a fixed layout. Those masks have to be in
// place before the call. Here too, a refused bitmap changes nothing.
bool addClipboardFrame(imagefiles::WorkingImage& image, const host::ClipboardBitmap& bitmap,
                       std::optional<DriftOffset> drift) {
    const int w = bitmap.width;
    const int h = bitmap.height;
    const int bits = bitmap.bitsPerPixel;
    if (w <= 0 || h <= 0 || w != image.imageWidth || h != image.imageHeight) return false;
    if (bits != 16 && bits != 24 && bits != 32) return false;
    const std::size_t bytes = image.pixelCount() * static_cast<std::size_t>(bits / 8);
    if (bitmap.bits.size() < bytes) return false;
    const auto target = makeTarget(image, drift);
    if (!target) return false;

    const std::uint8_t* data = bitmap.bits.data();
    std::uint8_t* copy = lastFrameCopy(image, bytes);
    if (bits == 16) {
        // The template argument is the number of bytes per pixel and must agree with bits, from
        // which the required buffer size was computed.
        accumulate(maskedFormat<2>(image, imagefiles::mask16), data, w, h, false, *target, copy);
    } else if (bits == 24) {
        accumulate(maskedFormat<3>(image, imagefiles::mask24), data, w, h, false, *target, copy);
    } else {
        accumulate(maskedFormat<4>(image, imagefiles::mask32), data, w, h, false, *target, copy);
    }
    return true;
}

}  // namespace nj::capture
