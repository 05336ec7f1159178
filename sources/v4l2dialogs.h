#pragma once
// The four driver dialogs of a V4L2 device as records the shell renders.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/prompts.h"
#include "sources/devicecontrols.h"
#include "sources/v4l2device.h"

namespace nj::sources {

// "Video Source": the device's controls; the shell edits the values. The
// same page shows any settings given as controls under another title.
struct V4l2SourceDialog : host::DialogModel {
    std::string_view title = "Video Source";
    std::string deviceName;
    std::vector<DeviceControl> controls;
    // Sets one control on the device at once and answers every control as
    // the device has it now (values, and which ones are inactive), for the
    // shell to show after each change.
    std::function<std::vector<DeviceControl>(std::uint32_t id, std::int64_t value)> applyControl;
    std::string_view caption() const override { return title; }
};

// "Video Format": the formats this program can read, with their sizes and
// frame intervals; the shell writes the chosen one into the selection.
struct V4l2FormatDialog : host::DialogModel {
    std::vector<FormatChoice> formats;
    std::uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    FrameInterval interval;  // invalid: leave the device's rate
    std::string_view caption() const override { return "Video Format"; }
};

// "Video Display": how live video is shown.
struct V4l2DisplayDialog : host::DialogModel {
    static constexpr std::string_view previewIntervalLabel = "Preview interval (ms)";
    int previewIntervalMs = 250;   // 1..60000
    FrameInterval deviceInterval;  // the rate of overlay video, for information
    std::string_view caption() const override { return "Video Display"; }
};

enum class RecordingFormat : int { bgr24 = 0, grey8 = 1 };

// "Video Compression": the frame format of recorded AVI files.
struct V4l2CompressionDialog : host::DialogModel {
    static constexpr std::array<std::string_view, 2> formatLabels{"Uncompressed 24-bit colour",
                                                                  "Uncompressed 8-bit grey"};
    RecordingFormat format = RecordingFormat::bgr24;
    std::string_view caption() const override { return "Video Compression"; }
};

}  // namespace nj::sources
