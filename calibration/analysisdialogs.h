#pragma once
// The dialog of the "Find 'n' stars" commands.
#include <string_view>

#include "host/prompts.h"

namespace nj::calibration {

struct StarCountDialog : host::DialogModel {
    static constexpr std::string_view countLabel = "Total number of stars to find in image";
    int count = 5;
    std::string_view caption() const override { return "Number of stars to find"; }
};

}  // namespace nj::calibration
