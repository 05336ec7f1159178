#pragma once
// AVI files of the capture engine: the AVI output of a capture sequence and
// the brightest frame of the temporary recording of capture method 2.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/prompts.h"
#include "imagefiles/workingimage.h"
#include "sources/avifilewriter.h"

namespace nj::capture {

// One uncompressed 24-bit frame per finished image. Frames are the image
// width rounded down to a multiple of 4 wide; only the low 8 bits of each
// plane value are stored.
class SequenceAviOutput {
  public:
    SequenceAviOutput();
    ~SequenceAviOutput();
    SequenceAviOutput(const SequenceAviOutput&) = delete;
    SequenceAviOutput& operator=(const SequenceAviOutput&) = delete;

    // A capture never replaces a file: an existing name shows "The AVI file
    // name is already in use". False when this sequence gets no AVI output.
    bool open(host::Prompts& prompts, const std::string& path,
              const imagefiles::WorkingImage& image);
    // Appends the image as the next key frame. A failed write (or an image
    // whose size changed since open) ends the output; false then.
    bool append(const imagefiles::WorkingImage& image);
    void close();

    bool isOpen() const { return file_ != nullptr; }
    int frameWidth() const { return frameWidth_; }
    int framesWritten() const { return framesWritten_; }

  private:
    sources::AviFilePtr file_;
    int frameWidth_ = 0;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    int framesWritten_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// Decodes every frame of the file and writes the brightest into the image
// planes (the first of equally bright frames wins). A frame of another size
// than the image shows "AVI format error" and stops the scan; the brightest
// frame before it is still used. False only when the file cannot be opened.
bool loadBrightestAviFrame(host::Prompts& prompts, const std::string& path,
                           imagefiles::WorkingImage& image);

}  // namespace nj::capture
