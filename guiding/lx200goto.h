#pragma once
// The LX200 goto requests (target coordinates, slew) and the alignment-mode
// query, as the bytes the mount is sent. Scripts run the exchanges with
// mountExchange: each coordinate is answered by "1", a slew by "0" (or a
// reason it cannot move), the alignment query by "A", "G", "L" or "P".
#include <string>

namespace nj::guiding {

inline constexpr char lx200DegreeSign = static_cast<char>(223);

// "#:Sr %02d:%04.1f#": hours and minutes with one decimal.
std::string lx200TargetRa(int hours, double minutes);
// "#:Sr%02d:%02d:%02d#".
std::string lx200TargetRa(int hours, int minutes, int seconds);
// "#:Sd %c%02d<deg>%02d#"; sign is '+' or '-'.
std::string lx200TargetDec(char sign, int degrees, int minutes);
// "#:Sd %c%02d<deg>%02d'%02d#".
std::string lx200TargetDec(char sign, int degrees, int minutes, int seconds);
// "#:Sa%c%02d<deg>%02d#" and "#:Sz%03d<deg>%02d#".
std::string lx200TargetAltitude(char sign, int degrees, int minutes);
std::string lx200TargetAzimuth(int degrees, int minutes);
inline constexpr const char* lx200SlewEquatorial = "#:MS#";
inline constexpr const char* lx200SlewAltAz = "#:MA#";
// The single byte 6 (ACK): the mount answers with its alignment mode.
inline constexpr const char* lx200AlignmentQuery = "\x06";

}  // namespace nj::guiding
