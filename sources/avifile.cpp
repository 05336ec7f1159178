/*
 * Works out padded bitmap row lengths: 5 pixels at 24 bits take 16 bytes.
 */
#include "sources/avifile.h"

namespace nj::sources {

std::size_t dibStride(int width, int bitCount) {
    if (width <= 0 || bitCount <= 0) return 0;
    const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount);
    return (bits + 31) / 32 * 4;
}

}  // namespace nj::sources
