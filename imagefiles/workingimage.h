#pragma once
// The image in memory: 32-bit sum planes, the planes beside them, the frame
// byte buffers and the tables that decode captured pixels.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imagefiles/imagemetadata.h"

namespace nj::imagefiles {

using Plane = std::vector<std::int32_t>;
using ByteBuffer = std::vector<std::uint8_t>;

enum Channel : int { red = 0, green = 1, blue = 2 };
// Index of a pixel width in the mask tables and in colourMaskText.
enum MaskWidth : int { mask16 = 0, mask24 = 1, mask32 = 2 };

struct FocusHistory {
    std::vector<double> values;  // imageWidth / 2 entries while the aid is on
    std::size_t writeIndex = 0;
    double largest = 0;
    double smallest = 1e21;
};

struct WorkingImage {
    static constexpr int defaultWidth = 1392;
    static constexpr int defaultHeight = 1040;

    int imageWidth = defaultWidth;
    int imageHeight = defaultHeight;
    bool colourImages = false;

    Plane planeRed, planeGreen, planeBlue;
    Plane darkRed, darkGreen, darkBlue;
    Plane stackRed, stackGreen, stackBlue;
    Plane driftRed, driftGreen, driftBlue;
    int driftWidth = 0;
    int driftHeight = 0;
    int driftOriginX = 0;
    int driftOriginY = 0;

    ByteBuffer frameBuffer, secondFrameBuffer, scratchBuffer;

    std::array<std::array<std::uint16_t, 256>, 3> paletteTable{};
    std::array<std::string, 3> colourMaskText{"0rrrrrgggggbbbbb", "rrrrrrrrggggggggbbbbbbbb",
                                              "00000000rrrrrrrrggggggggbbbbbbbb"};
    std::uint32_t channelMask[3][3]{};   // [channel][MaskWidth]
    std::uint32_t channelShift[3][3]{};  // [channel][MaskWidth]

    FocusHistory focus;
    ImageMetadata meta;

    WorkingImage();

    std::size_t pixelCount() const {
        return static_cast<std::size_t>(imageWidth) * static_cast<std::size_t>(imageHeight);
    }
    Plane& plane(int channel) {
        return channel == red ? planeRed : channel == green ? planeGreen : planeBlue;
    }
    const Plane& plane(int channel) const {
        return channel == red ? planeRed : channel == green ? planeGreen : planeBlue;
    }
    Plane& driftPlane(int channel) {
        return channel == red ? driftRed : channel == green ? driftGreen : driftBlue;
    }
    const Plane& driftPlane(int channel) const {
        return channel == red ? driftRed : channel == green ? driftGreen : driftBlue;
    }
    Plane& stackPlane(int channel) {
        return channel == red ? stackRed : channel == green ? stackGreen : stackBlue;
    }
    int channelCount() const { return colourImages ? 3 : 1; }
};

// Replaces a buffer by a new one of n elements (free first, then allocate).
// False when memory runs out; the buffer is then empty.
bool reallocate(Plane& plane, std::size_t n);
bool reallocate(ByteBuffer& buffer, std::size_t n);

// Channel masks and shifts of each pixel width from colourMaskText.
void deriveChannelMasks(WorkingImage& image);

}  // namespace nj::imagefiles
