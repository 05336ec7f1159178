#pragma once
// The entry points of the cooled-camera library, as Nightjar looks them up
// by name, and the properties record they fill.
#include <cstddef>
#include <cstdint>

extern "C" {

// Byte offsets are part of the interface: width at 4, height at 8, and the
// camera flags at 21 (non-zero: the camera wants FIFO mode).
struct ArtemisPropertiesRecord {
    std::int32_t protocol;
    std::int32_t pixelsX;
    std::int32_t pixelsY;
    float micronsX;
    float micronsY;
    std::uint8_t ccdFlags;
    std::uint8_t cameraFlags;
    char description[40];
    char manufacturer[40];
};
static_assert(offsetof(ArtemisPropertiesRecord, pixelsX) == 4);
static_assert(offsetof(ArtemisPropertiesRecord, pixelsY) == 8);
static_assert(offsetof(ArtemisPropertiesRecord, cameraFlags) == 21);

// connect 1 connects the camera (device -1: the first found), 0 disconnects.
int ArtemisConnect(int connect, int device);
int ArtemisProperties(ArtemisPropertiesRecord* properties);
int ArtemisSetAmplifierSwitched(int on);
int ArtemisFIFO(int on);
int ArtemisIsConnected();
int ArtemisStartExposure(float seconds);
// Stops the exposure under way; its image is not delivered.
int ArtemisAbortExposure();
// Non-zero once the image of the last exposure has been read out.
int ArtemisImageReady();
// pixelsX * pixelsY unsigned 16-bit values, row after row; null before an image.
void* ArtemisImageBuffer();
}
