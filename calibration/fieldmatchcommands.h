#pragma once
// The "Match odd/even" items of the Tools menu.
#include <functional>

#include "calibration/commandrule.h"
#include "common/commandregistry.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

// Menu keys.
inline constexpr common::CommandKey matchCsKey = "analysis.matchCs";
inline constexpr common::CommandKey matchBmesKey = "analysis.matchBmes";
inline constexpr common::CommandKey matchCsThenBmesKey = "analysis.matchCsThenBmes";

inline constexpr const char* fieldsMatchedLine = "Fields matched";

struct FieldMatchContext {
    imagefiles::WorkingImage& image;
    host::Host& host;
    // The image changed: new display levels and a redraw.
    std::function<void()> showChangedImage;
};

// "Match using CS then BMES method": both methods on a monochrome image
// (a colour image is left as it is), then the image is shown again and the
// match logged.
void matchCsThenBmesCommand(const FieldMatchContext& c);
CommandRule matchCsThenBmesRule(const imagefiles::WorkingImage& image);

// The first two items apply their method to planeRed quietly.
void registerFieldMatchCommands(common::CommandRegistry& registry, const FieldMatchContext& c);

}  // namespace nj::calibration
