#include "imagefiles/workingimage.h"

#include <new>
#include <stdexcept>

#include <algorithm>

namespace nj::imagefiles {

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

void deriveChannelMasks(WorkingImage& image) {
    constexpr char channelLetters[3] = {'r', 'g', 'b'};
    for (int w = mask16; w <= mask32; ++w) {
        const std::string& text = image.colourMaskText[w];
        for (int c = red; c <= blue; ++c) {
            image.channelMask[c][w] = 0;
            image.channelShift[c][w] = 0;
        }
        bool seen[3]{};
        // Bit j counts from the right end of the text; a 32-bit pixel has no
        // bits beyond 31, so longer texts lose their leading characters.
        const std::size_t bits = std::min<std::size_t>(text.size(), 32);
        for (std::size_t j = 0; j < bits; ++j) {
            const char letter = text[text.size() - 1 - j];
            for (int c = red; c <= blue; ++c) {
                if (letter != channelLetters[c]) continue;
                image.channelMask[c][w] |= std::uint32_t{1} << j;
                if (!seen[c]) {
                    image.channelShift[c][w] = static_cast<std::uint32_t>(j);
                    seen[c] = true;
                }
            }
        }
    }
}

}  // namespace nj::imagefiles
