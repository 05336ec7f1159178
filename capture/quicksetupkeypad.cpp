/*
 * Collects digits as text and converts them only after the keypad is confirmed, so a cancelled,
 * empty or unreadable entry reaches the caller as nullopt.
 */
#include "capture/quicksetupkeypad.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace nj::capture {

void KeypadDialog::press(int digit) {
    if (digit < 0 || digit > 9) return;
    text += static_cast<char>('0' + digit);
}

std::optional<int> keypadWholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leading zeros are harmless, so "007" gives 7, while "99999999999" is out of range for int
    // and gives nullopt.
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

std::optional<double> keypadSeconds(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan" as doubles, so the finite test is needed besides the
    // error code.
    if (error != std::errc() || end == text.data() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> runKeypad(host::Prompts& prompts) {
    KeypadDialog keypad;
    if (!prompts.runDialog(keypad)) return std::nullopt;
    return keypad.text;
}

}  // namespace nj::capture
