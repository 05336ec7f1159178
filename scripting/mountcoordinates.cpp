/*
 * Reads the three goto forms with sscanf and turns each into two coordinate commands, a slew
 * command and the same target as decimal numbers. A form is accepted only when all its fields
 * convert; otherwise the caller gets nullopt and reports the usage. The helpers keep no state, so
 * the parsers can be called in any order.
 */
#include "scripting/mountcoordinates.h"

#include <cmath>
#include <cstdio>

namespace nj::scripting {

namespace {

constexpr char degreeSign = static_cast<char>(223);

// Only N or n gives plus; S, like other characters, gives minus.
char decSign(char hemisphere) {
    return hemisphere == 'N' || hemisphere == 'n' ? '+' : '-';
}

// The sign goes on after the parts are added, so '-', 54 and 30 give -54.5. Passing it separately
// keeps it for zero degrees: '-', 0 and 30 give -0.5, which an int of 0 could not carry.
double signedValue(char sign, int whole, double minutes, double seconds = 0) {
    const double value = std::abs(whole) + minutes / 60.0 + seconds / 3600.0;
    return sign == '-' || whole < 0 ? -value : value;
}

template <class... Args>
std::string printed(const char* format, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

std::optional<GotoCommands> equatorialGoto(std::string_view text) {
    const std::string copy(text);
    int raHours = 0, decDegrees = 0, decMinutes = 0;
    double raMinutes = 0;
    char hemisphere = 0;
    // "12 34.5 N54 32" gives "#:Sr 12:34.5#" and the number 12 + 34.5 / 60 = 12.575 hours.
    if (std::sscanf(copy.c_str(), "%d %lf %c%d %d", &raHours, &raMinutes, &hemisphere, &decDegrees,
                    &decMinutes) != 5)
        return std::nullopt;
    return GotoCommands{
        printed("#:Sr %02d:%04.1f#", raHours, raMinutes),
        printed("#:Sd %c%02d%c%02d#", decSign(hemisphere), decDegrees, degreeSign, decMinutes),
        "#:MS#", signedValue('+', raHours, raMinutes),
        signedValue(decSign(hemisphere), decDegrees, decMinutes)};
}

std::optional<GotoCommands> altAzGoto(std::string_view text) {
    const std::string copy(text);
    char sign = 0;
    int altDegrees = 0, altMinutes = 0, azDegrees = 0, azMinutes = 0;
    // %c skips no blanks, so the sign is taken from the very first character. "+12 34 355 32"
    // gives an altitude of about 12.567 and an azimuth of about 355.533 degrees.
    if (std::sscanf(copy.c_str(), "%c%d %d %d %d", &sign, &altDegrees, &altMinutes, &azDegrees,
                    &azMinutes) != 5)
        return std::nullopt;
    return GotoCommands{printed("#:Sa%c%02d%c%02d#", sign, altDegrees, degreeSign, altMinutes),
                        printed("#:Sz%03d%c%02d#", azDegrees, degreeSign, azMinutes), "#:MA#",
                        signedValue(sign, altDegrees, altMinutes),
                        signedValue('+', azDegrees, azMinutes)};
}

std::optional<GotoCommands> equatorialHpGoto(std::string_view text) {
    const std::string copy(text);
    int raHours = 0, raMinutes = 0, raSeconds = 0, decDegrees = 0, decMinutes = 0, decSeconds = 0;
    char hemisphere = 0;
    if (std::sscanf(copy.c_str(), "%d %d %d %c%d %d %d", &raHours, &raMinutes, &raSeconds,
                    &hemisphere, &decDegrees, &decMinutes, &decSeconds) != 7)
        return std::nullopt;
    // For "12 34 56 N65 43 21" the numbers are about 12.5822 hours and 65.7225 degrees.
    return GotoCommands{printed("#:Sr%02d:%02d:%02d#", raHours, raMinutes, raSeconds),
                        printed("#:Sd %c%02d%c%02d%c%02d#", decSign(hemisphere), decDegrees,
                                degreeSign, decMinutes, '\'', decSeconds),
                        "#:MS#", signedValue('+', raHours, raMinutes, raSeconds),
                        signedValue(decSign(hemisphere), decDegrees, decMinutes, decSeconds)};
}

}  // namespace nj::scripting
