#pragma once
// Frames at the camera's own rate, handed over on the source's own thread
// as they arrive (a V4L2 buffer, a GStreamer sample, a simulated exposure),
// for recordings that must not wait for the window's timers.
#include <cstddef>
#include <cstdint>

#include "sources/serfile.h"

namespace nj::sources {

// How the frames of a stream are laid out: as SER frames are stored (top
// row first; 16-bit values little-endian, pixelDepth of them significant).
struct StreamLayout {
    std::int32_t colourId = serMono;
    int width = 0;
    int height = 0;
    int pixelDepth = 8;
    std::size_t frameBytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>(serPlanes(colourId)) * (pixelDepth > 8 ? 2u : 1u);
    }
};

struct StreamFrame {
    const std::uint8_t* data = nullptr;  // frameBytes() of the stream's layout
    std::size_t bytes = 0;
    std::int64_t utcTicks = 0;   // when the exposure began, in SER ticks
    std::uint64_t sequence = 0;  // the device's frame counter
};

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // On the source's thread: must return at once (copy and go). The data
    // is valid only during the call.
    virtual void onFrame(const StreamFrame& frame) = 0;
};

class FrameStream {
  public:
    virtual ~FrameStream() = default;
    // The layout frames will have; width 0 when the source cannot stream now.
    virtual StreamLayout streamLayout() const = 0;
    // Starts delivering frames to sink on a thread of the source; false when
    // it cannot. While it streams, the source's other calls (grab, live
    // video) must wait until stopStream.
    virtual bool startStream(FrameSink& sink) = 0;
    // Returns once no more calls of onFrame can come.
    virtual void stopStream() = 0;
    // While streaming, on the window's thread: the device has stopped for
    // good (gone, failed or at the end of its stream) and no frame will come
    // any more; stopStream is still to be called.
    virtual bool streamLost() { return false; }
};

}  // namespace nj::sources
