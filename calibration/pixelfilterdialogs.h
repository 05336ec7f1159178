/*
 * Holds the texts and starting values of a settings dialog as a host::DialogModel; the two choices
 * are kept as indexes into their lists, so the order of a list gives each number its meaning.
 */
#pragma once
// The dialog of "Cold pixel &setup".
#include <string_view>

#include "host/prompts.h"

namespace nj::calibration {

struct ColdPixelDialog : host::DialogModel {
    static constexpr std::string_view detectRangeLabel = "Detect range";
    static constexpr std::string_view detectRangeChoices[] = {"+/-1 pixel", "+/-2 pixel"};
    static constexpr std::string_view replaceWithLabel = "Replace with";
    // Same order as ColdReplacement: 0 mean, 1 median, 2 peak.
    static constexpr std::string_view replaceWithChoices[] = {"Mean", "Median", "Peak"};
    static constexpr std::string_view thresholdLabel = "Detection threshold % of median";
    int detectRange = 1;  // index into detectRangeChoices
    int replaceWith = 1;  // index into replaceWithChoices
    double threshold = 0.1;
    std::string_view caption() const override { return "Cold pixel replacement"; }
};

}  // namespace nj::calibration
