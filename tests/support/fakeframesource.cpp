/*
 * Builds every frame on demand from the public colour and spot fields, so a change a test makes to
 * them shows in the next clipboard copy or saved file. Grabbing stores no pixels and only notes
 * the clock time in grabTimes.
 */
#include "tests/support/fakeframesource.h"

#include "imagefiles/dibframe.h"

namespace nj::test {

bool FakeFrameSource::grab() {
    grabTimes.push_back(clocks_.processClockMs());
    return true;
}

std::vector<std::uint8_t> FakeFrameSource::topDownPixels() const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = blue;
        pixels[i + 1] = green;
        pixels[i + 2] = red;
    }
    // Either coordinate at -1 leaves the frame plain. With width 4, spot (1, 2) starts at byte (2
    // * 4 + 1) * 3 = 27.
    if (spotX >= 0 && spotY >= 0) {
        const std::size_t i = (static_cast<std::size_t>(spotY) * width + spotX) * 3;
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
    }
    return pixels;
}

bool FakeFrameSource::copyFrameToClipboard() {
    clipboard_.setClipboardBitmap(host::ClipboardBitmap{width, height, 24, topDownPixels()});
    return true;
}

bool FakeFrameSource::saveFrameToFile(const std::string& path) {
    const std::vector<std::uint8_t> topDown = topDownPixels();
    imagefiles::DibFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bitsPerPixel = 24;
    frame.pixels.resize(topDown.size());
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    // The DIB frame is filled bottom row first: with height 3, top row 0 is copied to row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(topDown.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    frame.pixels.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    return imagefiles::writeDibFile(path, frame);
}

}  // namespace nj::test
