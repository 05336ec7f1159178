#pragma once
// Adding a video frame straight from its bitmap into the sum planes at a
// whole-pixel shift, decoded as the video tools decode it (24-bit: three
// planes in colour work, the sum of the bytes otherwise; 8-bit: the byte;
// the 16- and 48-bit full-depth frames of SER files alike with their whole
// values), without going through the image planes.
#include <cstdint>

#include "imagefiles/workingimage.h"
#include "sources/avifile.h"

namespace nj::stacking {

// Adds frame pixel (x, y) (plane coordinates, top row 0) into sum element
// (x + shiftX, y - shiftY) where that lies inside; sums holds one plane, or
// three in colour work, of the frame's size. False (nothing added) for a
// frame of another size or bit count. A sum of at most 1000 frames of
// values up to 3 x 65535 cannot leave the int32 range.
bool addFrameShifted(const sources::PackedBitmap& frame, imagefiles::Plane* const sums[3],
                     bool colour, int width, int height, int shiftX, int shiftY);

}  // namespace nj::stacking
