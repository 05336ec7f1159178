#include "sources/serfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace nj::sources {

namespace {

constexpr char serMagic[] = "LUCAM-RECORDER";
constexpr std::size_t magicBytes = 14;
constexpr int maxSide = 32768;
constexpr std::size_t maxFrameBytes = std::size_t{1} << 30;
// Capture times count 100 ns ticks.
constexpr double ticksPerSecond = 1e7;

std::int32_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::int64_t le64(const std::uint8_t* p) {
    return static_cast<std::int64_t>(
        static_cast<std::uint32_t>(le32(p)) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(le32(p + 4))) << 32);
}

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

int planesOf(std::int32_t colourId) {
    return colourId == serRgb || colourId == serBgr ? 3 : 1;
}

bool knownColour(std::int32_t id) {
    return id == serMono || (id >= serBayerRggb && id <= serBayerBggr) || id == serRgb ||
           id == serBgr;
}

bool isBayer(std::int32_t id) {
    return id >= serBayerRggb && id <= serBayerBggr;
}

// The value at index i of the frame, scaled to 8 bits.
struct ValueReader {
    const std::uint8_t* raw;
    bool wide;
    bool bigEndian;
    int shift;
    std::uint8_t operator()(std::size_t i) const {
        if (!wide) return raw[i];
        const std::uint8_t* p = raw + 2 * i;
        const unsigned v = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        return static_cast<std::uint8_t>(std::min(v >> shift, 255u));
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
    return patterns[id - serBayerRggb][(y & 1) * 2 + (x & 1)];
}

}  // namespace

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
    if (!knownColour(h.colourId) || h.pixelDepth < 1 || h.pixelDepth > 16)
        return fail(AviStatus::unsupportedCodec);
    if (h.width <= 0 || h.height <= 0 || h.width > maxSide || h.height > maxSide)
        return fail(AviStatus::badFrameSize);
    const std::size_t bytesPerValue = h.pixelDepth > 8 ? 2 : 1;
    file->frameBytes_ = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) *
                        static_cast<std::size_t>(planesOf(h.colourId)) * bytesPerValue;
    if (file->frameBytes_ > maxFrameBytes) return fail(AviStatus::badFrameSize);
    file->fileBytes_ = info.st_size;
    // The frames the file really holds, whatever the header claims.
    const std::int64_t room = (file->fileBytes_ - static_cast<std::int64_t>(serHeaderBytes)) /
                              static_cast<std::int64_t>(file->frameBytes_);
    file->frames_ = std::clamp<std::int64_t>(h.frameCount, 0, std::max<std::int64_t>(room, 0));
    file->readTimes();
    if (status) *status = AviStatus::ok;
    return file;
}

void SerFile::readTimes() {
    if (frames_ < 2) return;
    const std::int64_t trailer = static_cast<std::int64_t>(serHeaderBytes) +
                                 frames_ * static_cast<std::int64_t>(frameBytes_);
    if (fileBytes_ < trailer + 8 * frames_) return;
    std::uint8_t first[8], last[8];
    if (!readAt(fd_, trailer, first, 8) || !readAt(fd_, trailer + 8 * (frames_ - 1), last, 8))
        return;
    // Times before year 1 are not capture times; subtracting in double
    // cannot overflow whatever a hostile trailer holds.
    const std::int64_t from = le64(first), to = le64(last);
    if (from < 0 || to < 0) return;
    const double span = (static_cast<double>(to) - static_cast<double>(from)) / ticksPerSecond;
    if (span > 0) frameRate_ = static_cast<double>(frames_ - 1) / span;
}

bool SerFile::readRaw(std::int64_t n, std::uint8_t* out) const {
    if (n < 0 || n >= frames_) return false;
    return readAt(
        fd_, static_cast<std::int64_t>(serHeaderBytes) + n * static_cast<std::int64_t>(frameBytes_),
        out, frameBytes_);
}

void serFrameToBitmap(const SerHeader& h, const std::uint8_t* raw, PackedBitmap& bitmap) {
    const int w = h.width;
    const int height = h.height;
    const bool mono = h.colourId == serMono;
    BitmapInfoHeader& info = bitmap.header;
    info = BitmapInfoHeader{};
    info.width = w;
    info.height = height;
    info.bitCount = mono ? 8 : 24;
    const std::size_t stride = dibStride(w, info.bitCount);
    info.sizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height));
    info.clrUsed = mono ? 256 : 0;
    bitmap.colourTable.clear();
    if (mono) {
        bitmap.colourTable.resize(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            bitmap.colourTable[i] = {v, v, v, 0};
        }
    }
    bitmap.pixels.assign(info.sizeImage, 0);
    const ValueReader value{raw, h.pixelDepth > 8, h.bigEndianFlag != 0,
                            std::max(h.pixelDepth - 8, 0)};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst =
            bitmap.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = rowStart + static_cast<std::size_t>(x);
            if (mono) {
                dst[x] = value(i);
            } else if (h.colourId == serRgb || h.colourId == serBgr) {
                const std::uint8_t a = value(3 * i), b = value(3 * i + 1), c = value(3 * i + 2);
                const bool rgb = h.colourId == serRgb;
                dst[3 * x] = rgb ? c : a;
                dst[3 * x + 1] = b;
                dst[3 * x + 2] = rgb ? a : c;
            } else if (isBayer(h.colourId)) {
                // Each pixel takes the colours of its 2 x 2 cell of the
                // mosaic (the two greens averaged); a last odd row or
                // column uses the cell before it.
                const int cx = std::min(x & ~1, w - 2), cy = std::min(y & ~1, height - 2);
                int colour[3] = {0, 0, 0};
                int count[3] = {0, 0, 0};
                for (int v = 0; v < 2; ++v)
                    for (int u = 0; u < 2; ++u) {
                        const int px = std::max(cx, 0) + u, py = std::max(cy, 0) + v;
                        if (px >= w || py >= height) continue;
                        const int k = bayerColour(h.colourId, px, py);
                        colour[k] += value(static_cast<std::size_t>(py) * w + px);
                        ++count[k];
                    }
                for (int k = 0; k < 3; ++k)
                    dst[3 * x + 2 - k] =
                        static_cast<std::uint8_t>(count[k] ? colour[k] / count[k] : 0);
            }
        }
    }
}

}  // namespace nj::sources
