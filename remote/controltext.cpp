/*
 * Turns a control text into a ControlRequest by looking up each known switch on its own instead of
 * reading from left to right. parseControlText() checks the marker, then passes the remaining text
 * to numberSwitch() for the numbers and to valueAfter() and wordOf() for the names. A rejected
 * value does not stop the parse: it leaves its field empty and adds a line to the shared problems
 * list. A last pass adds the switches that are not in knownSwitches.
 */
#include "remote/controltext.h"

#include <charconv>
#include <climits>

#include "capture/capturesetupdialog.h"

namespace nj::remote {

namespace {

constexpr std::string_view knownSwitches[] = {"/e", "/r", "/d", "/c", "/f", "/i", "/a"};
// Seconds that still fit a millisecond count in an int.
constexpr int maxSeconds = INT_MAX / 1000;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text right after the first occurrence of the switch, blanks skipped;
// nullopt when the switch does not occur.
std::optional<std::string_view> valueAfter(std::string_view switches, std::string_view name) {
    const std::size_t at = switches.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = switches.substr(at + name.size());
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    return rest;
}

std::string_view wordOf(std::string_view rest) {
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    return rest.substr(0, end);
}

// Leading decimal digits, as a count within [low, high]. Anything after the
// digits (another switch, say) ends the number.
std::optional<int> numberSwitch(std::string_view switches, std::string_view name, int low, int high,
                                std::vector<std::string>& problems) {
    const auto rest = valueAfter(switches, name);
    if (!rest) return std::nullopt;
    int value = 0;
    const char* first = rest->data();
    const char* last = first + rest->size();
    // For /e 10/r5 this reads 10 and stops at the slash, while shown becomes 10/r5.
    const auto [end, error] = std::from_chars(first, last, value);
    const std::string shown(wordOf(*rest));
    // Empty input gives invalid_argument, which is tested first so that *first is not read past
    // the end. from_chars accepts a minus sign, so -5 is turned away here as no number, not as out
    // of range.
    if (error == std::errc::invalid_argument || end == first || *first == '-') {
        problems.push_back(std::string(name) + " has no number: \"" + shown + "\"");
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range || value < low || value > high) {
        problems.push_back(std::string(name) + " " + shown + " is out of range (" +
                           std::to_string(low) + " to " + std::to_string(high) + ")");
        return std::nullopt;
    }
    return value;
}

// A prefix names files inside the image directory only.
bool plainPrefix(std::string_view word) {
    if (word == "." || word == "..") return false;
    for (char c : word) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so
        // as control characters.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

void reportUnknownSwitches(std::string_view switches, std::vector<std::string>& problems) {
    // Writing i + 1 < size() avoids the wrap of size() - 1 on an empty text.
    for (std::size_t i = 0; i + 1 < switches.size(); ++i) {
        const bool tokenStart = i == 0 || isBlank(switches[i - 1]);
        if (!tokenStart || switches[i] != '/') continue;
        // Two characters are compared, so /e10 is known; a slash inside a word is passed over.
        const std::string_view candidate = switches.substr(i, 2);
        bool known = false;
        for (std::string_view name : knownSwitches) known = known || candidate == name;
        if (!known) problems.push_back("unknown switch " + std::string(wordOf(switches.substr(i))));
    }
}

}  // namespace

bool isControlText(std::string_view text) {
    // substr() shortens its count, so a text under three characters simply compares unequal.
    return text.substr(0, controlTextMarker.size()) == controlTextMarker;
}

ControlRequest parseControlText(std::string_view text) {
    ControlRequest request;
    // Other text gives a request with no fields and no problems.
    if (!isControlText(text)) return request;
    const std::string_view switches = text.substr(controlTextMarker.size());
    auto& problems = request.problems;
    using Setup = capture::CaptureSetupDialog;
    request.exposureSeconds = numberSwitch(switches, "/e", 0, maxSeconds, problems);
    request.totalImages =
        numberSwitch(switches, "/r", Setup::minTotalImages, Setup::maxTotalImages, problems);
    request.delaySeconds = numberSwitch(switches, "/d", 0, maxSeconds, problems);
    request.timeLapseSeconds =
        numberSwitch(switches, "/c", Setup::minTimeLapseMs / 1000, maxSeconds, problems);
    if (const auto rest = valueAfter(switches, "/f")) {
        const std::string_view word = wordOf(*rest);
        if (plainPrefix(word)) {
            request.prefix = std::string(word);
        } else {
            problems.push_back("/f \"" + std::string(word) + "\" is not a plain file name prefix");
        }
    }
    if (const auto rest = valueAfter(switches, "/i")) request.objectName = wordOf(*rest);
    request.saveFits = switches.find("/a") != std::string_view::npos;
    reportUnknownSwitches(switches, problems);
    return request;
}

}  // namespace nj::remote
