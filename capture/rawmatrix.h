#pragma once
// Reordering the raw colour matrix for a mosaic that starts on another
// row or column of the sensor.
#include "capture/demosaic.h"

namespace nj::capture {

// The mosaic starts one row lower: p1 <-> p3 and p2 <-> p4 in every row.
void swapMosaicRows(ColourMatrix& matrix);
// The mosaic starts one column further: p1 <-> p2 and p3 <-> p4 in every row.
void swapMosaicCols(ColourMatrix& matrix);

}  // namespace nj::capture
