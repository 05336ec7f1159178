#pragma once
// The argument forms of script lines, read from the text after the
// command's colon: numbers, times of day, the fields of "captureavi:", the
// star count before a file name, the mount coordinates and the automatic
// file names of the save commands.
#include <optional>
#include <string>
#include <string_view>

namespace nj::scripting {

// A decimal integer after optional blanks; nullopt when none can be read.
std::optional<int> readNumber(std::string_view text);
// A floating-point number after optional blanks.
std::optional<double> readReal(std::string_view text);

struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};
// "hh:mm:ss"; all three fields must be read.
std::optional<TimeOfDay> readTimeOfDay(std::string_view text);

// "captureavi:": seconds, frames per second and the file name, separated by
// commas without blanks.
struct AviFields {
    int seconds = 0;
    double framesPerSecond = 0;
    std::string path;
};
std::optional<AviFields> readAviFields(std::string_view text);

// "recordvideo:": frames, seconds (0: no limit for either) and the file
// name, separated by commas.
struct VideoFields {
    std::int64_t frames = 0;
    double seconds = 0;
    std::string path;
};
std::optional<VideoFields> readVideoFields(std::string_view text);

// The star-finding forms: the count before the first blank, limited to
// 1..999, and everything after that blank. nullopt without a blank.
struct StarsAndName {
    int count = 1;
    std::string name;
};
std::optional<StarsAndName> readStarsAndName(std::string_view text);

// The save commands: a name shorter than five characters means the
// automatic name prefix + four-digit number + "." + extension, after which
// the number moves on.
std::string scriptSaveName(std::string_view argument, const std::string& prefix, int& fileNumber,
                           const char* extension);

}  // namespace nj::scripting
