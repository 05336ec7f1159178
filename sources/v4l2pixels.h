#pragma once
// Conversion of the pixel formats webcams deliver into the frames the
// capture engine reads. Every converter writes 24-bit BGR, top row first,
// rows packed without padding (width * 3 bytes); GREY stays 8-bit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nj::sources {

// A converted frame: top row first, rows width * bitsPerPixel / 8 bytes.
struct VideoFrame {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 24 (BGR) or 8 (grey); 0 while empty
    std::vector<std::uint8_t> pixels;
    std::uint32_t sequence = 0;  // the driver's frame counter
    // When the device captured it, where the source knows; else left empty.
    std::chrono::steady_clock::time_point capturedAt{};

    bool empty() const { return bitsPerPixel == 0; }
};

// The layout of one raw frame as the driver describes it.
struct RawLayout {
    std::uint32_t pixelFormat = 0;  // V4L2 fourcc
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;  // for compressed formats ignored
};

// True for the formats convertFrame understands.
bool isConvertibleFormat(std::uint32_t pixelFormat);
// True for formats whose frames need a JPEG decoder.
bool isCompressedFormat(std::uint32_t pixelFormat);
// Bytes an uncompressed frame needs at least; 0 for compressed formats.
std::size_t minimumFrameBytes(const RawLayout& layout);
// "YUYV" style text of a fourcc.
std::string fourccText(std::uint32_t pixelFormat);

// Converts one raw frame. GREY gives an 8-bit frame (Y10/Y12/Y16 their top
// 8 bits), everything else 24-bit
// BGR. False (out untouched except for possibly its buffer) when the data
// is too short, the format unknown or the JPEG data broken.
bool convertFrame(const RawLayout& layout, std::span<const std::uint8_t> data, VideoFrame& out);

// The converters behind convertFrame. dst holds width * height * 3 bytes.
// Packed 4:2:2 YUV with BT.601 limited-range coefficients.
void convertYuyvToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                      std::uint8_t* dst);
void convertUyvyToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                      std::uint8_t* dst);
void convertRgb24ToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                       std::uint8_t* dst);
void convertBgr24ToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                       std::uint8_t* dst);
// dst holds width * height bytes.
void copyGrey(const std::uint8_t* src, int width, int height, int bytesPerLine, std::uint8_t* dst);
// Significant bits of a grey format (GREY 8, Y10 10, Y12 12, Y16 16; the
// wide ones as 16-bit little-endian values); 0 for other formats.
int greyBitsOf(std::uint32_t pixelFormat);
// Wide grey (16-bit values, bits of them significant) to its top 8 bits.
void narrowGrey(const std::uint8_t* src, int width, int height, int bytesPerLine, int bits,
                std::uint8_t* dst);
// 8-bit grey to 24-bit BGR (each pixel three times).
void expandGreyToBgr(const std::uint8_t* src, std::size_t pixelCount, std::uint8_t* dst);

// The colour of the top-left 2x2 cell, reading order: BGGR means blue at
// (0,0), green at (1,0) and (0,1), red at (1,1).
enum class BayerPattern { bggr, gbrg, grbg, rggb };
// Bilinear demosaic of an 8-bit mosaic; edges are mirrored so every pixel
// gets the full neighbourhood. Frames narrower or lower than 2 pixels are
// copied as grey.
void convertBayerToBgr(const std::uint8_t* src, int width, int height, int bytesPerLine,
                       BayerPattern pattern, std::uint8_t* dst);

// Decodes a JPEG (or MJPEG frame without Huffman tables) of exactly
// width x height into BGR. False on any decoder error; never exits.
bool decodeJpegToBgr(std::span<const std::uint8_t> data, int width, int height, std::uint8_t* dst,
                     std::string* error = nullptr);

}  // namespace nj::sources
