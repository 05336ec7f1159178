/*
 * Formats coordinates into LX200 request strings with fixed-width, zero-padded fields. Values are
 * printed as given, with no range check or carry between fields.
 */
#include "guiding/lx200goto.h"

#include <cstdio>

namespace nj::guiding {

namespace {

// Text beyond 63 characters is cut off, and the result ends at the terminating zero.
template <class... Args>
std::string printed(const char* pattern, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

std::string lx200TargetRa(int hours, double minutes) {
    // The width of 4 counts the decimal point, so 5.5 minutes prints as 05.5.
    return printed("#:Sr %02d:%04.1f#", hours, minutes);
}

std::string lx200TargetRa(int hours, int minutes, int seconds) {
    return printed("#:Sr%02d:%02d:%02d#", hours, minutes, seconds);
}

std::string lx200TargetDec(char sign, int degrees, int minutes) {
    // %c converts its argument to unsigned char, so the degree sign goes out as byte 223 even
    // where char is signed.
    return printed("#:Sd %c%02d%c%02d#", sign, degrees, lx200DegreeSign, minutes);
}

std::string lx200TargetDec(char sign, int degrees, int minutes, int seconds) {
    return printed("#:Sd %c%02d%c%02d%c%02d#", sign, degrees, lx200DegreeSign, minutes, '\'',
                   seconds);
}

std::string lx200TargetAltitude(char sign, int degrees, int minutes) {
    return printed("#:Sa%c%02d%c%02d#", sign, degrees, lx200DegreeSign, minutes);
}

std::string lx200TargetAzimuth(int degrees, int minutes) {
    return printed("#:Sz%03d%c%02d#", degrees, lx200DegreeSign, minutes);
}

}  // namespace nj::guiding
