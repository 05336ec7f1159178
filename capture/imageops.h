#pragma once
// Allocation, clearing, frame decoding and the per-image values of the
// working image. Pure operations on plain data.
#include <optional>
#include <span>
#include <vector>

#include "capture/driftsettings.h"
#include "host/clipboard.h"
#include "imagefiles/dibframe.h"
#include "imagefiles/workingimage.h"

namespace nj::capture {

// Which buffer could not be allocated, so the caller can show its message.
enum class AllocFailure {
    none,
    planeRed,    // "You have insufficient memory available for the image size (99)"
    planeGreen,  // "... for the green image size (1)"
    planeBlue,   // "... for the blue image size (1)"
    stackRed,    // "... for the summed image size (1)"
    stackGreen,  // "... for the summed green image size (1)"
    stackBlue,   // "... for the summed blue image size (1)"
    driftRed,    // "Insufficient memory to store such a large drift image"
    driftGreen,  // "... large green drift image"
    driftBlue,   // "... large blue drift image"
    frameBuffers,
};

// The message shown for a failed allocation (empty for none).
std::string allocFailureMessage(AllocFailure failure);

// planeRed, and with colourImages planeGreen/planeBlue, at the current size;
// then frameBuffer and scratchBuffer (w*h*4 bytes), and secondFrameBuffer
// when withSecondFrame is set.
AllocFailure allocateImage(imagefiles::WorkingImage& image, bool withSecondFrame);

// Drift planes sized from the drift rates (pixels per minute), the frames
// per minute and the frames per image; sets driftWidth/Height/OriginX/Y.
AllocFailure allocateDriftPlanes(imagefiles::WorkingImage& image, const DriftSettings& drift,
                                 int framesPerImage);
AllocFailure allocateStackPlanes(imagefiles::WorkingImage& image);

void reloadPaletteTable(imagefiles::WorkingImage& image,
                        const std::vector<std::array<std::uint8_t, 4>>& colourTable);

// Sets every element of the image planes (or the drift planes) to 0.
void clearImage(imagefiles::WorkingImage& image, bool driftMode);

// Whole-pixel offset of a frame in the drift planes.
struct DriftOffset {
    int x = 0;
    int y = 0;
};

// Adds a scratch-file frame. The frame must have the image's size (the
// caller resizes first); false when it has not.
bool addDibFrame(imagefiles::WorkingImage& image, const imagefiles::DibFrame& frame,
                 std::optional<DriftOffset> drift = std::nullopt);

// Adds a clipboard bitmap; false (nothing added) when its size is not the
// image's or its bit count is not 16, 24 or 32.
bool addClipboardFrame(imagefiles::WorkingImage& image, const host::ClipboardBitmap& bitmap,
                       std::optional<DriftOffset> drift = std::nullopt);

// An uncompressed frame of an AVI file: bottom-up rows of width*bits/8 bytes.
struct BitmapFrameView {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::span<const std::uint8_t> pixels;
    // Bytes from the start of one row to the next, when the rows are padded
    // as in the file; 0 when they follow each other.
    std::size_t stride = 0;
    // 16-bit grey or 48-bit colour values of two little-endian bytes (the
    // full-depth frames of SER files); 16 bits are otherwise no format here.
    bool fullDepth = false;
};

// Sum of all pixel bytes of a frame (row padding left out); of the 16-bit
// values for full-depth frames.
std::uint64_t frameBrightness(const BitmapFrameView& frame);

// Replaces the planes with the frame (no addition). 24-bit and 8-bit frames,
// and the full-depth 16-bit grey and 48-bit colour frames of SER files
// (values whole, decoded as their 8- and 24-bit forms are); false (planes
// unchanged) for a size mismatch or another bit count.
bool storeAviFrame(imagefiles::WorkingImage& image, const BitmapFrameView& frame);

// Copies the drift planes back into the image planes and frees them.
void driftToImage(imagefiles::WorkingImage& image);

// Sum of squared horizontal and vertical neighbour differences of planeRed.
double focusValue(const imagefiles::WorkingImage& image);
// Allocates focusHistory for the current width (all 0; index 0; largest 0; smallest 1e21).
void resetFocusHistory(imagefiles::WorkingImage& image);
void recordFocusValue(imagefiles::WorkingImage& image, double value);

}  // namespace nj::capture
