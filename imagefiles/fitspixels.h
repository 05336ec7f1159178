#pragma once
// The data array of a FITS file into a plane: rows bottom-up in the file,
// big-endian values, and the BSCALE/BZERO conversion.
#include <cstdint>

namespace nj::imagefiles {

struct FitsDataLayout {
    long offset = 0;  // where the data start in the file
    int width = 0;
    int height = 0;
    int bitpix = 0;  // 8, 16 or 32
    double bscale = 1;
    double bzero = 0;
};

// Reads width x height values into plane (top row first) and converts them
// in place: 32-bit values are signed, 16- and 8-bit ones unsigned; with
// BSCALE or BZERO each becomes trunc(value x BSCALE + BZERO), keeping its low
// 16 or 8 bits for 16- and 8-bit data. Every element of the plane is
// written, so it needs no clearing first. False on a read error or when the
// file ends early.
bool readFitsData(int fd, const FitsDataLayout& layout, std::int32_t* plane);

// Image rows firstRow .. firstRow + rows - 1 alone (row 0 at the top), into
// rows x width elements at to, converted as above.
bool readFitsRows(int fd, const FitsDataLayout& layout, int firstRow, int rows, std::int32_t* to);

}  // namespace nj::imagefiles
