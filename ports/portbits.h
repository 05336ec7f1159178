#pragma once
// The bits that camera control and the guide relays drive, and the byte a
// shared parallel port receives so that each user keeps its own bits.
#include <cstdint>

#include "common/longexposuresettings.h"

namespace nj::ports {

// What the autoguider contributes to a parallel port it may share with the
// camera. The view keeps this in step with the guide settings.
struct GuideLines {
    int guidePort = 1;  // 0..5 COM1..COM6, above 5 a parallel port address
    std::uint8_t guideState = 0;
    std::uint8_t guideMask = 0xF0;
};

// The bits in which the five camera patterns do not all agree.
std::uint8_t cameraMaskOf(const common::LongExposureSettings& settings);
// (1 << north) | (1 << south) | (1 << east) | (1 << west).
std::uint8_t guideMaskOf(int northBit, int southBit, int eastBit, int westBit);
std::uint8_t sharedPortByte(std::uint8_t cameraState, std::uint8_t cameraMask,
                            std::uint8_t guideState, std::uint8_t guideMask);

}  // namespace nj::ports
