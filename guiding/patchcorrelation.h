#pragma once
// Sums of products of a 16-bit patch with a 16-bit window at every shift:
// the one term of the squared differences that needs a full pass per
// shift (the squares themselves come from running sums).
#include <cstdint>

namespace nj::guiding {

struct PatchCorrelation {
    const std::int16_t* patch = nullptr;  // rows x columns, zero past the cells
    int patchStride = 0;                  // a multiple of 16, >= columns
    int rows = 0;
    const std::int16_t* window = nullptr;  // (rows + shiftsY - 1) rows
    int windowStride = 0;                  // >= patchStride + shiftsX - 1
    int shiftsX = 0, shiftsY = 0;
    // How many 16-value blocks of products a 32-bit lane may add before it
    // must be widened: (2^31 - 1) / (2 * largest |value|^2), at least 1.
    int blocksPerWiden = 1;
};

// Whether this processor runs the 16-bit correlation.
bool patchCorrelationAvailable();

// products[sy * shiftsX + sx] = sum over the patch of patch[a][b] *
// window[a + sy][b + sx], exact. Only when patchCorrelationAvailable().
void correlatePatch(const PatchCorrelation& job, std::int64_t* products);

}  // namespace nj::guiding
