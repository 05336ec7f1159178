#pragma once
// The coordinate forms of the goto commands, read from the script line and
// encoded as the mount's (LX200) commands. Byte 223 is the degree sign of
// the mount's character set.
#include <optional>
#include <string>
#include <string_view>

namespace nj::scripting {

struct GotoCommands {
    std::string first;   // RA or altitude
    std::string second;  // Dec or azimuth
    std::string slew;
    // The same target as numbers, for mounts that take coordinates: RA in
    // hours and Dec in degrees, or altitude and azimuth in degrees.
    double firstValue = 0;
    double secondValue = 0;
};

// "12 34.5 N54 32"
std::optional<GotoCommands> equatorialGoto(std::string_view text);
// "+12 34 355 32"
std::optional<GotoCommands> altAzGoto(std::string_view text);
// "12 34 56 N65 43 21"
std::optional<GotoCommands> equatorialHpGoto(std::string_view text);

}  // namespace nj::scripting
