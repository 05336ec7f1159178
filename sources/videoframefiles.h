#pragma once
// A converted video frame handed on as the capture engine takes it: a
// bitmap file (bottom row first) or a clipboard bitmap.
#include <string>

#include "host/clipboard.h"
#include "imagefiles/dibframe.h"
#include "sources/v4l2pixels.h"

namespace nj::sources {

// The frame as a bitmap, its leftmost width columns (all when width is 0
// or wider than the frame); 8-bit frames get a grey colour table.
imagefiles::DibFrame dibFromVideoFrame(const VideoFrame& frame, int width = 0);
// Writes the frame as a bitmap file; false when it is empty or the write failed.
bool writeVideoFrameFile(const std::string& path, const VideoFrame& frame, int width = 0);
// 24-bit, top row first; grey frames expanded.
host::ClipboardBitmap clipboardBitmapOf(const VideoFrame& frame);

}  // namespace nj::sources
