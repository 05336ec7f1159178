/*
 * Describes a dialog for one interval, from 25 ms (40 frames a second) to 1000 ms (one a second),
 * starting at 250 ms.
 */
#pragma once
// The dialog of "Video preview &rate".
#include <string_view>

#include "host/prompts.h"

namespace nj::sources {

struct PreviewRateDialog : host::DialogModel {
    static constexpr std::string_view intervalLabel = "Interval between preview frames (ms)";
    static constexpr int minIntervalMs = 25;
    static constexpr int maxIntervalMs = 1000;
    int intervalMs = 250;
    std::string_view caption() const override { return "Preview frame rate"; }
};

}  // namespace nj::sources
