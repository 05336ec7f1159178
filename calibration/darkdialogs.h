/*
 * Models of the two dark dialogs: runDialog is given one, and the command reads the value from it
 * after OK.
 */
#pragma once
// The dialogs of the dark frame commands.
#include <cstdint>
#include <string_view>

#include "host/prompts.h"

namespace nj::calibration {

struct ScaleDarkDialog : host::DialogModel {
    static constexpr std::string_view factorLabel = "Darkframe scale factor";
    // Starts neutral: OK without an edit multiplies by 1 and leaves the dark unchanged.
    double factor = 1.0;
    std::string_view caption() const override { return "Scale darkframe"; }
};

struct DarkOffsetDialog : host::DialogModel {
    static constexpr std::string_view offsetLabel = "Offset the current dark frame by ";
    // Also neutral, as adding 0 changes no pixel.
    std::int32_t offset = 0;
    std::string_view caption() const override { return "Dark offset"; }
};

}  // namespace nj::calibration
