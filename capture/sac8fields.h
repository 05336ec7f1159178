#pragma once
// The two row corrections of the SAC8 camera, whose interlaced sensor gives
// one field per exposure: the dual-frame interleave of high-resolution mode
// and the fill of the missing field otherwise.
#include <optional>

#include "imagefiles/dibframe.h"
#include "imagefiles/workingimage.h"

namespace nj::capture {

// One frame of the two acquisitions of high-resolution mode. File row r
// (bottom first) takes row r + 1 of `first` when r is odd and row r of
// `second` when r is even; an odd last row, whose r + 1 would lie past the
// end, takes its own row of `first`. Empty when the two frames differ in
// size or pixel form.
std::optional<imagefiles::DibFrame> interleaveFields(const imagefiles::DibFrame& first,
                                                     const imagefiles::DibFrame& second);

// Single-field mode: in every plane row 0 takes row 1 and each further even
// row y the truncated mean of rows y - 1 and y + 1; a last even row without
// a row below takes the row above.
void fillSingleField(imagefiles::WorkingImage& image);

}  // namespace nj::capture
