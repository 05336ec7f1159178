#pragma once
// The clipboard control text: "/nj" followed by switches that set the
// exposure, the number of images, a start delay, the time lapse, the file
// name prefix, the object name and FITS saving.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nj::remote {

inline constexpr std::string_view controlTextMarker = "/nj";

// What a control text asks for. A switch that is absent, or whose value
// cannot be read or lies outside what the setup dialogs accept, leaves its
// field empty; the reason is then listed in problems.
struct ControlRequest {
    std::optional<int> exposureSeconds;   // "/e"
    std::optional<int> totalImages;       // "/r"
    std::optional<int> delaySeconds;      // "/d"
    std::optional<int> timeLapseSeconds;  // "/c"
    std::optional<std::string> prefix;    // "/f": a plain file-name prefix
    std::string objectName;               // "/i"; empty without it
    bool saveFits = false;                // "/a" anywhere in the text
    std::vector<std::string> problems;    // one line each, for the log
};

// The text starts with "/nj", compared case-sensitively.
bool isControlText(std::string_view text);

// Reads the switches of a control text (the marker included). Each switch is
// searched anywhere in the text after the marker; only its first occurrence
// counts.
ControlRequest parseControlText(std::string_view text);

}  // namespace nj::remote
