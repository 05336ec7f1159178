/*
 * Turns the text of a script argument into typed values, or into nullopt when the text lacks the
 * required form. The numeric readers copy the text into a terminated string and let the C scanners
 * work on that. They keep no state between calls; only the save-name function changes something of
 * its caller's, the file number.
 */
#include "scripting/scriptarguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace nj::scripting {

namespace {

// The scanners below stop at a NUL, which a string_view need not have.
std::string terminated(std::string_view text) {
    return std::string(text);
}

}  // namespace

std::optional<int> readNumber(std::string_view text) {
    const std::string copy = terminated(text);
    int value = 0;
    // Text after the number is ignored: "250 ms" gives 250, while "ms" converts nothing and gives
    // nullopt.
    if (std::sscanf(copy.c_str(), "%d", &value) != 1) return std::nullopt;
    return value;
}

std::optional<double> readReal(std::string_view text) {
    const std::string copy = terminated(text);
    double value = 0;
    if (std::sscanf(copy.c_str(), "%lf", &value) != 1) return std::nullopt;
    return value;
}

std::optional<TimeOfDay> readTimeOfDay(std::string_view text) {
    const std::string copy = terminated(text);
    TimeOfDay time;
    // "07:05" fills only two fields and is refused.
    if (std::sscanf(copy.c_str(), "%d:%d:%d", &time.hours, &time.minutes, &time.seconds) != 3)
        return std::nullopt;
    return time;
}

std::optional<AviFields> readAviFields(std::string_view text) {
    const std::string copy = terminated(text);
    AviFields fields;
    char path[256] = {};
    // %255s leaves room for the terminator in path and stops at the first blank.
    if (std::sscanf(copy.c_str(), "%d,%lf,%255s", &fields.seconds, &fields.framesPerSecond, path) !=
        3)
        return std::nullopt;
    fields.path = path;
    return fields;
}

std::optional<VideoFields> readVideoFields(std::string_view text) {
    const std::size_t first = text.find(',');
    // A missing first comma carries npos over, so one test covers both commas.
    const std::size_t second = first == std::string_view::npos ? first : text.find(',', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    VideoFields fields;
    long long frames = 0;
    // Written as !(seconds >= 0) the test also refuses NaN.
    if (std::sscanf(terminated(text.substr(0, first)).c_str(), "%lld", &frames) != 1 ||
        std::sscanf(terminated(text.substr(first + 1, second - first - 1)).c_str(), "%lf",
                    &fields.seconds) != 1 ||
        frames < 0 || !(fields.seconds >= 0))
        return std::nullopt;
    fields.frames = frames;
    // Everything after the second comma is the name, so "500,0,my clip.ser" keeps its inner blank.
    fields.path = std::string(text.substr(second + 1));
    while (!fields.path.empty() && (fields.path.back() == ' ' || fields.path.back() == '\r'))
        fields.path.pop_back();
    if (fields.path.empty()) return std::nullopt;
    return fields;
}

std::optional<StarsAndName> readStarsAndName(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    StarsAndName result;
    // atoi gives 0 for text without a number, which becomes 1; 5000 becomes 999.
    result.count = std::clamp(std::atoi(terminated(text.substr(0, blank)).c_str()), 1, 999);
    result.name = std::string(text.substr(blank + 1));
    return result;
}

std::string scriptSaveName(std::string_view argument, const std::string& prefix, int& fileNumber,
                           const char* extension) {
    if (argument.size() >= 5) return std::string(argument);
    char number[32];
    // Prefix "m42_", number 7 and "fit" give "m42_0007.fit" and leave the number at 8.
    std::snprintf(number, sizeof number, "%04d.", fileNumber);
    ++fileNumber;
    return prefix + number + extension;
}

}  // namespace nj::scripting
