#pragma once
// What a source that shows live video offers the shell: its mode, how often
// to ask for a picture, and the picture itself.
#include <cstdint>

#include "sources/framesource.h"

namespace nj::sources {

struct VideoFrame;

// A picture for the live view: rows top-down, bytesPerPixel 3 (BGR) or
// 1 (grey); no pixels when there is nothing to show.
struct LivePicture {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
};

// The picture of a camera's video frame; nothing for none or an empty one.
LivePicture livePictureOf(const VideoFrame* frame);

class LiveFrames {
  public:
    virtual ~LiveFrames() = default;

    virtual LiveVideoMode liveVideo() const = 0;
    virtual int previewIntervalMs() const = 0;
    // How often the shell should ask for a picture; 0 while live video is off.
    virtual int liveFrameIntervalMs() const = 0;
    // The picture to show now, valid until the next call.
    virtual LivePicture livePicture() = 0;
};

}  // namespace nj::sources
