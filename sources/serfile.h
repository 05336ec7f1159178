#pragma once
// SER files, the uncompressed videos of planetary cameras: a 178-byte header,
// frames of 8 or 16 bits per value (mono, Bayer mosaic, RGB or BGR) stored
// top row first, and an optional trailer of capture times. Frames come out
// as the bitmaps the AVI reader gives: mono as 8-bit grey, everything else
// as 24-bit blue-green-red, bottom row first; or at their full depth as
// 16-bit grey or 48-bit blue-green-red bitmaps.
#include <cstdint>
#include <memory>
#include <string>

#include "sources/avifile.h"

namespace nj::sources {

inline constexpr std::size_t serHeaderBytes = 178;

// Times in SER files count 100 ns ticks from 0001-01-01 00:00.
inline constexpr std::int64_t serTicksPerSecond = 10000000;
inline constexpr std::int64_t serTicksAtUnixEpoch = 621355968000000000;
inline constexpr std::int64_t serTicksFromUnixMicros(std::int64_t micros) {
    return serTicksAtUnixEpoch + micros * 10;
}
inline constexpr std::int64_t unixMicrosFromSerTicks(std::int64_t ticks) {
    return (ticks - serTicksAtUnixEpoch) / 10;
}
// A time stamp a capture can have made: 1990 to 2200.
bool plausibleSerTime(std::int64_t ticks);

enum SerColour : std::int32_t {
    serMono = 0,
    serBayerRggb = 8,
    serBayerGrbg = 9,
    serBayerGbrg = 10,
    serBayerBggr = 11,
    serRgb = 100,
    serBgr = 101,
};

struct SerHeader {
    std::int32_t colourId = serMono;
    // The header's byte-order flag as stored (see valuesLittleEndian).
    std::int32_t bigEndianFlag = 0;
    // How the 16-bit values of this file are really stored: the flag is
    // read both ways by the programs that write SER files, so the reader
    // looks at the first frame (values that do not fit the depth, or the
    // rough neighbour steps of swapped bytes) and otherwise takes
    // little-endian, as cameras store them.
    bool valuesLittleEndian = true;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pixelDepth = 8;  // significant bits per value, 1..16
    std::int32_t frameCount = 0;
    std::int64_t dateTimeUtc = 0;
};

// Whether the file starts like a SER file.
bool isSerFile(const std::string& path);
// Values per pixel of a colour id: 1 (mono, Bayer), 3 (RGB, BGR), 0 unknown.
int serPlanes(std::int32_t colourId);
bool isSerBayer(std::int32_t colourId);

class SerFile {
  public:
    ~SerFile();
    SerFile(const SerFile&) = delete;
    SerFile& operator=(const SerFile&) = delete;

    // nullptr with the reason when the file is not a SER file this reader
    // takes (unknown colour, depth or absurd sizes).
    static std::unique_ptr<SerFile> open(const std::string& path, AviStatus* status = nullptr);

    const SerHeader& header() const { return header_; }
    // Frames the file really holds (a header may claim more than was written).
    std::int64_t frameCount() const { return frames_; }
    // Frames per second from the capture times, 0 when the file has none.
    double frameRate() const { return frameRate_; }
    std::size_t frameBytes() const { return frameBytes_; }
    // Reads frame n's stored bytes; false on a short read or a bad index.
    bool readRaw(std::int64_t n, std::uint8_t* out) const;
    // The UTC time of frame n from the trailer, 0 when the file has none
    // (or an implausible one).
    std::int64_t frameTime(std::int64_t n) const;

  private:
    SerFile() = default;
    void readTimes();
    void findByteOrder();
    std::int64_t trailerTime(std::int64_t n) const;

    int fd_ = -1;
    SerHeader header_;
    std::int64_t frames_ = 0;
    std::size_t frameBytes_ = 0;
    std::int64_t fileBytes_ = 0;
    double frameRate_ = 0;
    bool hasTimes_ = false;
};

// Converts the stored bytes of one frame into the bitmap; fullDepth keeps
// values of more than 8 bits whole (16-bit grey, 48-bit colour bitmaps
// with the values as they are, not scaled).
void serFrameToBitmap(const SerHeader& header, const std::uint8_t* raw, PackedBitmap& bitmap,
                      bool fullDepth = false);
// Value i (planes interleaved) of a frame's stored bytes.
unsigned serValue(const SerHeader& header, const std::uint8_t* raw, std::size_t i);
// Stores value i, as serValue reads it.
void putSerValue(const SerHeader& header, std::uint8_t* raw, std::size_t i, unsigned value);

}  // namespace nj::sources
