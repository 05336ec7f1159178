// MJPEG camera frames. The first 4 bytes are the frame size the driver
// reports (width, height, little-endian); the rest is the JPEG data.
#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "sources/v4l2pixels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t sizeBytes = 4;
    if (size < sizeBytes) return 0;
    // Any camera size up to 2048 x 2048.
    nj::sources::RawLayout layout;
    layout.pixelFormat = V4L2_PIX_FMT_MJPEG;
    layout.width = (data[0] | (data[1] << 8)) % 2048 + 1;
    layout.height = (data[2] | (data[3] << 8)) % 2048 + 1;
    nj::sources::VideoFrame frame;
    nj::sources::convertFrame(layout, std::span(data + sizeBytes, size - sizeBytes), frame);
    return 0;
}
