#pragma once
// "Data entry": ten digit buttons that build a number for a field of the
// quick settings. There is no sign, point or delete key.
#include <optional>
#include <string>
#include <string_view>

#include "host/prompts.h"

namespace nj::capture {

struct KeypadDialog : host::DialogModel {
    std::string text;  // shown above the buttons; starts empty

    std::string_view caption() const override { return "Data entry"; }
    // Buttons "0" to "9" append their digit; anything else is ignored.
    void press(int digit);
};

// The keypad text as a whole number; nullopt when it holds none or the
// number does not fit, so the field keeps its value.
std::optional<int> keypadWholeNumber(std::string_view text);
// The keypad text as seconds; nullopt when it holds no finite number.
std::optional<double> keypadSeconds(std::string_view text);

// Runs the keypad; nullopt when it was cancelled.
std::optional<std::string> runKeypad(host::Prompts& prompts);

}  // namespace nj::capture
