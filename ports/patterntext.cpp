/*
 * Converts line patterns between bytes and the '0'/'1' texts of the dialogs, in the eight-pin or
 * the two-line form.
 */
#include "ports/patterntext.h"

namespace nj::ports {

std::uint8_t patternFromText(const std::string& text) {
    unsigned value = 0;
    // "101" grows as 1, 2, 5. Beyond eight characters only the last eight count, as the cast keeps
    // the low byte.
    for (char c : text) value = (value << 1) | (c == '1' ? 1u : 0u);
    return static_cast<std::uint8_t>(value & 0xFFu);
}

std::string patternText(std::uint8_t pattern, PatternForm form) {
    std::string text(8, '0');
    for (int bit = 0; bit < 8; ++bit)
        if (pattern & (1u << bit)) text[static_cast<std::size_t>(7 - bit)] = '1';
    return form == PatternForm::serial ? text.substr(6) : text;
}

std::string convertPatternText(const std::string& text, PatternForm form) {
    // Cutting drops the upper six bits for good; going back to parallel pads with zeros.
    if (form == PatternForm::serial) return text.size() > 2 ? text.substr(text.size() - 2) : text;
    return text.size() < 8 ? std::string(8 - text.size(), '0') + text : text;
}

const char* pinsHeading(PatternForm form) {
    return form == PatternForm::serial ? serialPinsHeading : parallelPinsHeading;
}

}  // namespace nj::ports
