#include "capture/workingimage.h"

#include <new>
#include <stdexcept>

#include "capture/imageops.h"

namespace nj::capture {

WorkingImage::WorkingImage() {
    for (int i = 0; i < 256; ++i) paletteTable[red][i] = static_cast<std::uint16_t>(i);
    deriveChannelMasks(*this);
}

namespace {

// The old buffer goes first so that its memory is available for the new one.
template <class Buffer>
bool replaceBuffer(Buffer& buffer, std::size_t n) {
    Buffer().swap(buffer);
    try {
        buffer.resize(n);
    } catch (const std::bad_alloc&) {
        Buffer().swap(buffer);
        return false;
    } catch (const std::length_error&) {
        Buffer().swap(buffer);
        return false;
    }
    return true;
}

}  // namespace

bool reallocate(Plane& plane, std::size_t n) {
    return replaceBuffer(plane, n);
}

bool reallocate(ByteBuffer& buffer, std::size_t n) {
    return replaceBuffer(buffer, n);
}

}  // namespace nj::capture
