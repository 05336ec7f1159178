#pragma once
// Line patterns as the dialogs show them: '0'/'1' strings, most significant
// bit first; eight pins for a parallel port, the RTS and DTR bits for a
// serial one.
#include <cstdint>
#include <string>

namespace nj::ports {

inline constexpr const char* parallelPinsHeading = "Parallel port pins 98765432";
inline constexpr const char* serialPinsHeading = "Serial port pins RTS DTR";

enum class PatternForm { parallel, serial };

// Shifts in one bit per character ('1' sets it, anything else clears it),
// so shorter texts are right-aligned and an empty text is 0.
std::uint8_t patternFromText(const std::string& text);
// Eight characters, or the last two in the serial form.
std::string patternText(std::uint8_t pattern, PatternForm form);
// Re-shows a typed text in another form: left-padded with '0' to eight
// characters, or cut to its last two characters.
std::string convertPatternText(const std::string& text, PatternForm form);
const char* pinsHeading(PatternForm form);

}  // namespace nj::ports
