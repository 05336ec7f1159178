/*
 * Lends a video frame's pixels to the live view uncopied; the frame must outlive the picture.
 */
#include "sources/liveframes.h"

#include "sources/v4l2pixels.h"

namespace nj::sources {

LivePicture livePictureOf(const VideoFrame* frame) {
    if (!frame || frame->empty()) return {};
    return {frame->pixels.data(), frame->width, frame->height, frame->bitsPerPixel / 8};
}

}  // namespace nj::sources
