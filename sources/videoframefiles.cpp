/*
 * Repacks a captured frame, whose rows lie top first without padding, into a bottom-up bitmap for
 * files or a 24-bit bitmap for the clipboard. Writing a file goes through the first conversion, so
 * it shares its cropping and row flip; the clipboard path keeps the full width and the row order.
 */
#include "sources/videoframefiles.h"

#include <algorithm>
#include <cstddef>

namespace nj::sources {

imagefiles::DibFrame dibFromVideoFrame(const VideoFrame& frame, int width) {
    imagefiles::DibFrame dib;
    if (frame.empty()) return dib;
    dib.width = width > 0 && width < frame.width ? width : frame.width;
    dib.height = frame.height;
    dib.bitsPerPixel = frame.bitsPerPixel;
    if (dib.bitsPerPixel == 8) {
        dib.coloursUsed = 256;
        dib.colourTable.resize(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            dib.colourTable[i] = {v, v, v, 0};
        }
    }
    // Bitmap files keep the bottom row first.
    const std::size_t bytes = static_cast<std::size_t>(frame.bitsPerPixel / 8);
    // Source and target rows differ in length when columns are cut: 24-bit rows of 642 pixels are
    // read 1926 bytes apart and written as 1920, so the cut columns don't spill into the next row.
    const std::size_t from = static_cast<std::size_t>(frame.width) * bytes;
    const std::size_t to = static_cast<std::size_t>(dib.width) * bytes;
    dib.pixels.resize(to * static_cast<std::size_t>(dib.height));
    for (int y = 0; y < dib.height; ++y)
        std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(y * from), to,
                    dib.pixels.begin() + static_cast<std::ptrdiff_t>((dib.height - 1 - y) * to));
    return dib;
}

bool writeVideoFrameFile(const std::string& path, const VideoFrame& frame, int width) {
    if (frame.empty()) return false;
    return imagefiles::writeDibFile(path, dibFromVideoFrame(frame, width));
}

host::ClipboardBitmap clipboardBitmapOf(const VideoFrame& frame) {
    host::ClipboardBitmap bitmap{frame.width, frame.height, 24, {}};
    if (frame.bitsPerPixel == 8) {
        bitmap.bits.resize(frame.pixels.size() * 3);
        expandGreyToBgr(frame.pixels.data(), frame.pixels.size(), bitmap.bits.data());
    } else {
        bitmap.bits = frame.pixels;
    }
    return bitmap;
}

}  // namespace nj::sources
