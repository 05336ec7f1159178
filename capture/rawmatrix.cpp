#include "capture/rawmatrix.h"

#include <utility>

namespace nj::capture {

// Columns 0..3 are the mosaic sites p1..p4; column 4, the constant, stays.
void swapMosaicRows(ColourMatrix& matrix) {
    for (auto& row : matrix) {
        std::swap(row[0], row[2]);
        std::swap(row[1], row[3]);
    }
}

void swapMosaicCols(ColourMatrix& matrix) {
    for (auto& row : matrix) {
        std::swap(row[0], row[1]);
        std::swap(row[2], row[3]);
    }
}

}  // namespace nj::capture
