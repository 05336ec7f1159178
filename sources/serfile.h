#pragma once
// SER files, the uncompressed videos of planetary cameras: a 178-byte header,
// frames of 8 or 16 bits per value (mono, Bayer mosaic, RGB or BGR) stored
// top row first, and an optional trailer of capture times. Frames come out
// as the bitmaps the AVI reader gives: mono as 8-bit grey, everything else
// as 24-bit blue-green-red, bottom row first.
#include <cstdint>
#include <memory>
#include <string>

#include "sources/avifile.h"

namespace nj::sources {

inline constexpr std::size_t serHeaderBytes = 178;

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
    // 16-bit values: 0 little-endian, as the programs that write SER files
    // use the flag (the opposite of the format's first description).
    std::int32_t bigEndianFlag = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pixelDepth = 8;  // significant bits per value, 1..16
    std::int32_t frameCount = 0;
    std::int64_t dateTimeUtc = 0;
};

// Whether the file starts like a SER file.
bool isSerFile(const std::string& path);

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

  private:
    SerFile() = default;
    void readTimes();

    int fd_ = -1;
    SerHeader header_;
    std::int64_t frames_ = 0;
    std::size_t frameBytes_ = 0;
    std::int64_t fileBytes_ = 0;
    double frameRate_ = 0;
};

// Converts the stored bytes of one frame into the bitmap.
void serFrameToBitmap(const SerHeader& header, const std::uint8_t* raw, PackedBitmap& bitmap);

}  // namespace nj::sources
