/*
 * Works out which port bits the camera and the guider drive, and merges their states into one
 * byte.
 */
#include "ports/portbits.h"

#include <initializer_list>

namespace nj::ports {

std::uint8_t cameraMaskOf(const common::LongExposureSettings& s) {
    const unsigned all =
        s.quiescentState & s.integrationState & s.postState & s.disabledState & s.finaleState;
    const unsigned any =
        s.quiescentState | s.integrationState | s.postState | s.disabledState | s.finaleState;
    // A bit that agrees everywhere is equal in both terms and cancels: patterns 0x03 and 0x01 give
    // 0x01 ^ 0x03 = 0x02.
    return static_cast<std::uint8_t>(all ^ any);
}

std::uint8_t guideMaskOf(int northBit, int southBit, int eastBit, int westBit) {
    unsigned mask = 0;
    for (int bit : {northBit, southBit, eastBit, westBit})
        if (bit >= 0 && bit < 8) mask |= 1u << bit;
    return static_cast<std::uint8_t>(mask);
}

std::uint8_t sharedPortByte(std::uint8_t cameraState, std::uint8_t cameraMask,
                            std::uint8_t guideState, std::uint8_t guideMask) {
    // Bits in neither mask go out as 0.
    return static_cast<std::uint8_t>((guideState & guideMask) | (cameraState & cameraMask));
}

}  // namespace nj::ports
