#pragma once
// The raw video formats a GStreamer device can give (size, pixel format,
// frame rate), and the choice of one of them as controls for the generic
// controls dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "sources/controlsdialog.h"

namespace nj::sources {

struct StreamFormat {
    std::string pixelFormat;  // GStreamer's name: "YUY2", "BGR", "GRAY8"
    int width = 0;
    int height = 0;
    int rateNumerator = 0;  // frames a second as a fraction; 0/0: not said
    int rateDenominator = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool sameSize(const StreamFormat& other) const {
        return width == other.width && height == other.height;
    }
    bool operator==(const StreamFormat&) const = default;
    // What a capsfilter asks of the device for this format.
    std::string caps() const;
    std::string sizeLabel() const;  // "320 x 240"
    std::string rateLabel() const;  // "30 fps", "7.5 fps"; "Any" when not said
};

// The raw video formats that caps (in GStreamer's text form) allow, one per
// pixel format, size and rate. Where the caps give a range, the usual sizes
// and rates within it are offered. Other media (compressed, Bayer) are left
// out: the capture pipeline converts raw video only.
std::vector<StreamFormat> streamFormatsOf(const std::string& caps);

// "Video Format" of a GStreamer device as three menus (frame size, pixel
// format, frame rate) that list every value the device has. A value the
// device cannot give with the other two is kept, and the others move to the
// nearest combination the device has (keeping the size first, then the pixel
// format, then the rate).
class StreamFormatChoice {
  public:
    static constexpr std::uint32_t sizeControl = 1;
    static constexpr std::uint32_t formatControl = 2;
    static constexpr std::uint32_t rateControl = 3;

    // Starts at current when the device can give it, else at the first format.
    StreamFormatChoice(std::vector<StreamFormat> formats, const StreamFormat& current);

    const StreamFormat& selected() const { return selected_; }
    std::vector<DeviceControl> controls() const;
    bool set(std::uint32_t id, std::int64_t index);
    DeviceControlAccess access();

  private:
    // The device's format nearest to wanted; chosen names the control whose
    // value must be kept (0: none).
    StreamFormat nearest(const StreamFormat& wanted, std::uint32_t chosen) const;

    std::vector<StreamFormat> formats_;
    // The menus' values, each once: sizes largest area first, rates fastest first.
    std::vector<StreamFormat> sizes_;
    std::vector<std::string> pixelFormats_;
    std::vector<StreamFormat> rates_;
    StreamFormat selected_;
};

}  // namespace nj::sources
