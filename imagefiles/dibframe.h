#pragma once
// Device-independent bitmap files: the scratch file "tempgrab.bmp" through
// which frame sources hand frames to the engine.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nj::imagefiles {

struct DibFrame {
    int width = 0;
    int height = 0;                 // rows are stored bottom-up, as in the file
    int bitsPerPixel = 0;           // 8, 16, 24 or 32
    std::uint32_t compression = 0;  // 0 plain RGB, 3 bit fields
    std::uint32_t coloursUsed = 0;  // 256 with a colour table for 8-bit frames
    // Entries blue, green, red, reserved; only with coloursUsed == 256.
    std::vector<std::array<std::uint8_t, 4>> colourTable;
    // width * height * bitsPerPixel / 8 bytes, bottom row first, rows not padded.
    std::vector<std::uint8_t> pixels;
};

enum class DibReadStatus { ok, missing, truncated, unsupported };

struct DibReadResult {
    DibReadStatus status = DibReadStatus::missing;
    DibFrame frame;
};

// Reads the headers, the colour table and the pixel rows (row padding of the
// file is removed). Refuses sizes whose pixel data the file cannot hold.
DibReadResult readDibFile(const std::string& path);

// Writes a file with 4-byte padded rows as any bitmap reader expects, in
// place and in one call: it is a scratch file, rewritten every frame.
bool writeDibFile(const std::string& path, const DibFrame& frame);

}  // namespace nj::imagefiles
