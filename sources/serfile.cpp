/*
 * Opens SER video files, works out how many frames they really hold and turns stored frames into
 * bottom-up bitmaps. SerFile::open checks the header, settles the frame count from the file size,
 * then lets findByteOrder and readTimes derive the byte order and frame rate, so both need the
 * count and frame size set first. The bytes readRaw delivers go with the header to
 * serFrameToBitmap, or to serValue and putSerValue for single values. These take 16-bit values in
 * the order findByteOrder chose, not the one the header's flag claims. File reads use readAt with
 * explicit offsets, so no call depends on a file position left by another.
 */
#include "sources/serfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace nj::sources {

namespace {

constexpr char serMagic[] = "LUCAM-RECORDER";
// The length without the literal's terminating zero, which the file does not have to contain.
constexpr std::size_t magicBytes = 14;
constexpr int maxSide = 32768;
// Bounds the buffer needed for one frame: 32768 x 32768 mono at 8 bits is exactly this size and
// still passes, at 16 bits it is refused.
constexpr std::size_t maxFrameBytes = std::size_t{1} << 30;
// Capture times count 100 ns ticks.
constexpr double ticksPerSecond = 1e7;

// The bytes are widened to unsigned before shifting, because shifting a promoted int by 24 could
// run into its sign bit.
std::int32_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// The low half passes through uint32_t so that its sign is not extended: a low word of FFFFFFFF
// would otherwise turn the whole upper half into ones.
std::int64_t le64(const std::uint8_t* p) {
    return static_cast<std::int64_t>(
        static_cast<std::uint32_t>(le32(p)) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(le32(p + 4))) << 32);
}

// Reads exactly the given number of bytes or returns false. pread may deliver less than asked, so
// the loop goes on from where it stopped; an interrupted call is repeated, and end of file counts
// as failure. After a failure the buffer may be partly filled.
bool readAt(int fd, std::int64_t offset, void* out, std::size_t bytes) {
    auto* dst = static_cast<std::uint8_t*>(out);
    while (bytes > 0) {
        const ssize_t n = pread(fd, dst, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dst += n;
        bytes -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool knownColour(std::int32_t id) {
    return serPlanes(id) != 0;
}

bool isBayer(std::int32_t id) {
    return isSerBayer(id);
}

// The value at index i of the frame, whole or scaled to 8 bits.
struct ValueReader {
    const std::uint8_t* raw;
    bool wide;
    bool littleEndian;
    // Bits dropped when scaling to 8: depth minus 8, so 4 for 12-bit values. Only operator() uses
    // it; whole() ignores it.
    int shift;
    unsigned whole(std::size_t i) const {
        if (!wide) return raw[i];
        const std::uint8_t* p = raw + 2 * i;
        return littleEndian ? (p[1] << 8 | p[0]) : (p[0] << 8 | p[1]);
    }
    std::uint8_t operator()(std::size_t i) const {
        if (!wide) return raw[i];
        // A stored value may exceed the declared depth, so it is clipped rather than wrapped: at
        // 12 bits 4095 gives 255, and 5000 >> 4 = 312 also gives 255.
        return static_cast<std::uint8_t>(std::min(whole(i) >> shift, 255u));
    }
};

// Colour of the mosaic cell at (x, y): 0 red, 1 green, 2 blue.
int bayerColour(std::int32_t id, int x, int y) {
    // Patterns of the top-left 2 x 2 cell, row by row.
    static constexpr int patterns[4][4] = {
        {0, 1, 1, 2},  // RGGB
        {1, 0, 2, 1},  // GRBG
        {1, 2, 0, 1},  // GBRG
        {2, 1, 1, 0},  // BGGR
    };
    // The id must be one of the four Bayer ids, since it indexes the table directly. For GRBG the
    // cell at (3, 0) takes entry 1 of its row, which is red.
    return patterns[id - serBayerRggb][(y & 1) * 2 + (x & 1)];
}

}  // namespace

int serPlanes(std::int32_t colourId) {
    if (colourId == serRgb || colourId == serBgr) return 3;
    if (colourId == serMono || isSerBayer(colourId)) return 1;
    return 0;
}

bool isSerBayer(std::int32_t id) {
    return id >= serBayerRggb && id <= serBayerBggr;
}

// Zero lies outside the range, which lets the time functions use 0 for "no time".
bool plausibleSerTime(std::int64_t ticks) {
    // 1990-01-01 and 2200-01-01.
    return ticks >= 627667488000000000 && ticks <= 693937152000000000;
}

// Compares only the leading magic; open can still refuse the file for its header. A file shorter
// than the magic gives false.
bool isSerFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[magicBytes];
    const bool ok =
        readAt(fd, 0, magic, magicBytes) && std::memcmp(magic, serMagic, magicBytes) == 0;
    ::close(fd);
    return ok;
}

SerFile::~SerFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<SerFile> SerFile::open(const std::string& path, AviStatus* status) {
    auto fail = [status](AviStatus s) {
        if (status) *status = s;
        return std::unique_ptr<SerFile>();
    };
    // The constructor is private, so make_unique cannot be used. From here on the object owns the
    // descriptor, and each early return closes it through the destructor.
    std::unique_ptr<SerFile> file(new SerFile);
    file->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file->fd_ < 0 || fstat(file->fd_, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(AviStatus::cannotOpen);
    std::uint8_t bytes[serHeaderBytes];
    if (!readAt(file->fd_, 0, bytes, serHeaderBytes) ||
        std::memcmp(bytes, serMagic, magicBytes) != 0)
        return fail(AviStatus::cannotOpen);
    SerHeader& h = file->header_;
    h.colourId = le32(bytes + 18);
    h.bigEndianFlag = le32(bytes + 22);
    h.width = le32(bytes + 26);
    h.height = le32(bytes + 30);
    h.pixelDepth = le32(bytes + 34);
    h.frameCount = le32(bytes + 38);
    h.dateTimeUtc = le64(bytes + 170);
    // An unknown colour has to be refused before the frame size is computed: it has 0 planes, and
    // a frame size of 0 would make the division below fail.
    if (!knownColour(h.colourId) || h.pixelDepth < 1 || h.pixelDepth > 16)
        return fail(AviStatus::unsupportedCodec);
    if (h.width <= 0 || h.height <= 0 || h.width > maxSide || h.height > maxSide)
        return fail(AviStatus::badFrameSize);
    const std::size_t bytesPerValue = h.pixelDepth > 8 ? 2 : 1;
    file->frameBytes_ = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) *
                        static_cast<std::size_t>(serPlanes(h.colourId)) * bytesPerValue;
    if (file->frameBytes_ > maxFrameBytes) return fail(AviStatus::badFrameSize);
    file->fileBytes_ = info.st_size;
    // The frames the file really holds, whatever the header claims.
    const std::int64_t data =
        std::max<std::int64_t>(file->fileBytes_ - static_cast<std::int64_t>(serHeaderBytes), 0);
    const auto frameBytes = static_cast<std::int64_t>(file->frameBytes_);
    const std::int64_t room = data / frameBytes;
    if (h.frameCount > 0) {
        // A header claiming 1000 frames in a file with room for 640 gives 640. The trailer is then
        // looked for behind the frames counted here, not behind those claimed.
        file->frames_ = std::min<std::int64_t>(h.frameCount, room);
    } else {
        // A recording whose count was never written: its size tells, with
        // a trailer of times when frames and times fill it exactly and the
        // first time is one a capture can have made.
        file->frames_ = room;
        // Small frames show why room alone is not enough: with 64-byte frames, 100 frames and
        // their times make 7200 bytes, which has room for 112 frames, but 7200 / 72 = 100 exactly.
        if (data % (frameBytes + 8) == 0 && data > 0) {
            const std::int64_t timed = data / (frameBytes + 8);
            std::uint8_t first[8];
            if (readAt(file->fd_, static_cast<std::int64_t>(serHeaderBytes) + timed * frameBytes,
                       first, 8) &&
                plausibleSerTime(le64(first)))
                file->frames_ = timed;
        }
    }
    file->findByteOrder();
    file->readTimes();
    if (status) *status = AviStatus::ok;
    return file;
}

// Tries both byte orders on up to 2 MiB of the first frame. Values of up to 8 bits have no order,
// and if nothing can be read the little-endian default stays.
void SerFile::findByteOrder() {
    SerHeader& h = header_;
    // Cameras store little-endian; a file that says otherwise is believed
    // only when its values agree.
    h.valuesLittleEndian = true;
    if (h.pixelDepth <= 8 || frames_ < 1) return;
    std::vector<std::uint8_t> raw(std::min<std::size_t>(frameBytes_, std::size_t{1} << 21));
    if (!readAt(fd_, static_cast<std::int64_t>(serHeaderBytes), raw.data(), raw.size())) return;
    const std::size_t values = raw.size() / 2;
    // Largest value the depth allows, 4095 for 12 bits. A little-endian 0x0123 read the wrong way
    // is 0x2301 = 8961 and gives the wrong order away.
    const unsigned top = (1u << h.pixelDepth) - 1;
    // Per order: values above the depth, and the sum of steps between
    // neighbours along the first rows.
    std::uint64_t over[2] = {0, 0};
    double steps[2] = {0, 0};
    const std::size_t stepValues = std::min<std::size_t>(values, 1 << 16);
    // Index 0 stands for big-endian and 1 for little-endian, in both arrays.
    for (int order = 0; order < 2; ++order) {
        const ValueReader v{raw.data(), true, order == 1, 0};
        for (std::size_t i = 0; i < values; ++i) over[order] += v.whole(i) > top;
        for (std::size_t i = 1; i < stepValues; ++i)
            steps[order] += std::abs(static_cast<double>(v.whole(i)) - v.whole(i - 1));
    }
    // Decides only when exactly one order fits the depth. At 16 bits nothing can exceed the depth,
    // so the choice falls to the steps below.
    if ((over[0] == 0) != (over[1] == 0)) {
        h.valuesLittleEndian = over[1] == 0;
    } else if (steps[0] > 4 * steps[1] || steps[1] > 4 * steps[0]) {
        // Swapped bytes turn small steps into large ones: 0x0100 to 0x0101 is a step of 1, swapped
        // it is 256. Without a clear factor of 4, as in an evenly black frame, little-endian
        // stays.
        h.valuesLittleEndian = steps[1] < steps[0];
    }
}

void SerFile::readTimes() {
    if (frames_ < 1) return;
    const std::int64_t trailer = static_cast<std::int64_t>(serHeaderBytes) +
                                 frames_ * static_cast<std::int64_t>(frameBytes_);
    // The trailer counts only if it holds a time for every frame; a partial one is ignored as a
    // whole.
    if (fileBytes_ < trailer + 8 * frames_) return;
    // Must be set before trailerTime is called, which returns 0 without it.
    hasTimes_ = true;
    if (frames_ < 2) return;
    const std::int64_t first = trailerTime(0), last = trailerTime(frames_ - 1);
    // Converted before subtracting, because arbitrary trailer contents could overflow a signed
    // 64-bit difference.
    const double span = (static_cast<double>(last) - static_cast<double>(first)) / ticksPerSecond;
    // There is one interval fewer than frames: 301 frames over 10 s give 30 per second. Times that
    // stand still or run backwards leave the rate at 0.
    if (span > 0) frameRate_ = static_cast<double>(frames_ - 1) / span;
}

std::int64_t SerFile::trailerTime(std::int64_t n) const {
    if (!hasTimes_ || n < 0 || n >= frames_) return 0;
    const std::int64_t at = static_cast<std::int64_t>(serHeaderBytes) +
                            frames_ * static_cast<std::int64_t>(frameBytes_) + 8 * n;
    std::uint8_t bytes[8];
    return readAt(fd_, at, bytes, 8) ? le64(bytes) : 0;
}

std::int64_t SerFile::frameTime(std::int64_t n) const {
    const std::int64_t ticks = trailerTime(n);
    return plausibleSerTime(ticks) ? ticks : 0;
}

// The caller's buffer must hold frameBytes() bytes.
bool SerFile::readRaw(std::int64_t n, std::uint8_t* out) const {
    if (n < 0 || n >= frames_) return false;
    return readAt(
        fd_, static_cast<std::int64_t>(serHeaderBytes) + n * static_cast<std::int64_t>(frameBytes_),
        out, frameBytes_);
}

unsigned serValue(const SerHeader& h, const std::uint8_t* raw, std::size_t i) {
    return ValueReader{raw, h.pixelDepth > 8, h.valuesLittleEndian, 0}.whole(i);
}

// The value is not clipped to the depth; bits beyond the stored width are lost, so 300 in an 8-bit
// file becomes 44.
void putSerValue(const SerHeader& h, std::uint8_t* raw, std::size_t i, unsigned value) {
    if (h.pixelDepth <= 8) {
        raw[i] = static_cast<std::uint8_t>(value);
        return;
    }
    std::uint8_t* p = raw + 2 * i;
    const auto lo = static_cast<std::uint8_t>(value & 0xFF),
               hi = static_cast<std::uint8_t>(value >> 8);
    p[0] = h.valuesLittleEndian ? lo : hi;
    p[1] = h.valuesLittleEndian ? hi : lo;
}

namespace {

// Writes the pixels of a frame through put(dst row, x, blue, green, red) or
// putGrey(dst row, x, value), values whole or scaled as the reader gives.
template <class Value, class PutGrey, class PutColour>
void convertRows(const SerHeader& h, const Value& value, std::uint8_t* pixels, std::size_t stride,
                 PutGrey putGrey, PutColour putColour) {
    const int w = h.width;
    const int height = h.height;
    for (int y = 0; y < height; ++y) {
        // SER rows run from the top, bitmap rows from the bottom, so row 0 lands in the last row
        // of the buffer.
        std::uint8_t* dst = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
        const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = rowStart + static_cast<std::size_t>(x);
            if (h.colourId == serMono) {
                putGrey(dst, x, value(i));
            } else if (h.colourId == serRgb || h.colourId == serBgr) {
                const unsigned a = value(3 * i), b = value(3 * i + 1), c = value(3 * i + 2);
                const bool rgb = h.colourId == serRgb;
                putColour(dst, x, rgb ? c : a, b, rgb ? a : c);
            } else if (isBayer(h.colourId)) {
                // Each pixel takes the colours of its 2 x 2 cell of the
                // mosaic (the two greens averaged); a last odd row or
                // column uses the cell before it.
                const int cx = std::min(x & ~1, w - 2), cy = std::min(y & ~1, height - 2);
                unsigned colour[3] = {0, 0, 0};
                unsigned count[3] = {0, 0, 0};
                for (int v = 0; v < 2; ++v)
                    for (int u = 0; u < 2; ++u) {
                        const int px = std::max(cx, 0) + u, py = std::max(cy, 0) + v;
                        // Only a frame one pixel wide or high gets here with a cell reaching
                        // outside; colours missing from the remaining cells become 0 below.
                        if (px >= w || py >= height) continue;
                        const int k = bayerColour(h.colourId, px, py);
                        colour[k] += value(static_cast<std::size_t>(py) * w + px);
                        ++count[k];
                    }
                unsigned c[3];
                for (int k = 0; k < 3; ++k) c[k] = count[k] ? colour[k] / count[k] : 0;
                putColour(dst, x, c[2], c[1], c[0]);
            }
        }
    }
}

// Bitmap values are written little-endian whatever order the file uses.
void put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

void serFrameToBitmap(const SerHeader& h, const std::uint8_t* raw, PackedBitmap& bitmap,
                      bool fullDepth) {
    const int w = h.width;
    const int height = h.height;
    const bool mono = h.colourId == serMono;
    // Files of up to 8 bits give the ordinary 8-bit or 24-bit bitmap even when full depth is asked
    // for.
    const bool wide = fullDepth && h.pixelDepth > 8;
    BitmapInfoHeader& info = bitmap.header;
    info = BitmapInfoHeader{};
    bitmap.fullDepth = wide;
    info.width = w;
    info.height = height;
    info.bitCount = static_cast<std::uint16_t>((mono ? 8 : 24) * (wide ? 2 : 1));
    const std::size_t stride = dibStride(w, info.bitCount);
    // Fits 32 bits for headers that open accepts: the worst case, a Bayer frame of 1 GiB, grows
    // threefold to about 3.2e9 bytes plus row padding.
    info.sizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height));
    info.clrUsed = mono && !wide ? 256 : 0;
    bitmap.colourTable.clear();
    if (mono && !wide) {
        bitmap.colourTable.resize(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            bitmap.colourTable[i] = {v, v, v, 0};
        }
    }
    // Filling with zeros also gives the padding at the row ends a fixed value, since convertRows
    // writes pixels only.
    bitmap.pixels.assign(info.sizeImage, 0);
    const ValueReader value{raw, h.pixelDepth > 8, h.valuesLittleEndian,
                            std::max(h.pixelDepth - 8, 0)};
    if (wide) {
        convertRows(
            h, [&value](std::size_t i) { return value.whole(i); }, bitmap.pixels.data(), stride,
            [](std::uint8_t* dst, int x, unsigned v) { put16(dst + 2 * x, v); },
            [](std::uint8_t* dst, int x, unsigned b, unsigned g, unsigned r) {
                put16(dst + 6 * x, b);
                put16(dst + 6 * x + 2, g);
                put16(dst + 6 * x + 4, r);
            });
        return;
    }
    // Values are scaled to 8 bits before the greens are averaged: 12-bit greens of 1000 and 1031
    // become 62 and 64, which give 63.
    convertRows(
        h, [&value](std::size_t i) { return static_cast<unsigned>(value(i)); },
        bitmap.pixels.data(), stride,
        [](std::uint8_t* dst, int x, unsigned v) { dst[x] = static_cast<std::uint8_t>(v); },
        [](std::uint8_t* dst, int x, unsigned b, unsigned g, unsigned r) {
            dst[3 * x] = static_cast<std::uint8_t>(b);
            dst[3 * x + 1] = static_cast<std::uint8_t>(g);
            dst[3 * x + 2] = static_cast<std::uint8_t>(r);
        });
}

}  // namespace nj::sources
