#pragma once
// What AVI readers and writers exchange: the stream header, the bitmap
// format of a video stream and a decoded frame as a packed bitmap.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nj::sources {

// Zero means success, so that a status can stand where a write result is
// tested for non-zero.
enum class AviStatus : int {
    ok = 0,
    cannotOpen,        // missing, unreadable, or not a container FFmpeg knows
    noVideoStream,     // the file holds no video stream
    unsupportedCodec,  // no decoder for the stream's codec
    badFrameSize,      // zero, negative or absurdly large frame dimensions
    fileExists,        // a file that must be new is already there
    cannotCreate,      // the output file cannot be created
    badHeader,         // stream header or format not usable (wrong order, bad values)
    frameOutOfOrder,   // frames are written at index 0, 1, 2, ... only
    frameTooLarge,     // one frame larger than an AVI chunk may be
    fileTooLarge,      // the file's index of indices is full
    writeFailed,       // the disk refused a write
    outOfMemory,
};

constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

inline constexpr std::uint32_t streamTypeVideo = fourCC('v', 'i', 'd', 's');

struct AviRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The stream information record (140 bytes in the platform's layout).
struct AviStreamHeader {
    std::uint32_t fccType = streamTypeVideo;
    std::uint32_t fccHandler = 0;
    std::uint32_t flags = 0;
    std::uint32_t caps = 0;
    std::uint16_t priority = 0;
    std::uint16_t language = 0;
    std::uint32_t scale = 1;  // frame rate = rate / scale
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;  // frames
    std::uint32_t initialFrames = 0;
    std::uint32_t suggestedBufferSize = 0;
    std::int32_t quality = -1;  // -1: the driver's default
    std::uint32_t sampleSize = 0;
    AviRect frame;
    std::uint32_t editCount = 0;
    std::uint32_t formatChangeCount = 0;
    std::string name;  // at most 63 characters are kept
};

// The 40-byte bitmap information header.
struct BitmapInfoHeader {
    static constexpr std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: rows bottom-up
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;  // 0: uncompressed
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};

// Colour table entry: blue, green, red, reserved.
using RgbQuad = std::array<std::uint8_t, 4>;

// Bytes of one bitmap row: width * bits / 8 rounded up to a multiple of 4.
std::size_t dibStride(int width, int bitCount);

// A decoded frame: 8-bit (with a 256-entry colour table) or 24-bit (blue,
// green, red), rows bottom row first, each padded to a multiple of 4 bytes;
// or a full-depth frame (see fullDepth).
struct PackedBitmap {
    BitmapInfoHeader header;
    // Set for the full-depth frames of SER files: 16-bit grey or 48-bit
    // blue-green-red, two little-endian bytes a value (no colour table).
    bool fullDepth = false;
    std::vector<RgbQuad> colourTable;
    std::vector<std::uint8_t> pixels;

    std::size_t stride() const { return dibStride(header.width, header.bitCount); }
};

}  // namespace nj::sources
