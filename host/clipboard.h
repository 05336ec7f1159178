#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nj::host {

// A bitmap as it lies on the clipboard: rows top first, each row
// width * bitsPerPixel / 8 bytes, pixels little-endian.
struct ClipboardBitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint8_t> bits;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual std::optional<ClipboardBitmap> clipboardBitmap() = 0;
    virtual void setClipboardBitmap(const ClipboardBitmap& bitmap) = 0;
    virtual std::optional<std::string> clipboardText() = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    virtual void emptyClipboard() = 0;
};

}  // namespace nj::host
