#pragma once
// The image of a FITS file as an INDI camera sends it: 8- or 16-bit, two
// axes, as unsigned 16-bit values row after row.
#include <cstddef>
#include <cstdint>
#include <vector>

struct FitsImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;
};

// False for anything else than a whole 8- or 16-bit two-axis image.
bool readFits16(const std::uint8_t* data, std::size_t size, FitsImage& out);
