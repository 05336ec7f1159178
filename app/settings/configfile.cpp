#include "app/settings/configfile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>

#include "app/settings/settingstable.h"
#include "app/settings/settingsvalue.h"
#include "common/atomicfile.h"

namespace nj::app::settings {

namespace {

using Targets = SettingsTargets;

// One entry of the table. Both functions get the targets as const, yet read still changes
// settings, because the access functions hand out writable references to the fields behind them.
struct ConfigLine {
    // The text of the line, without its line break.
    std::function<std::string(const Targets&, PasswordProtector&)> write;
    // False when the text is not a valid value; the field is then unchanged.
    std::function<bool(const Targets&, const std::string&, PasswordProtector&)> read;
};

// "%d": leading blanks, an optional sign, digits; anything after them is ignored.
std::optional<int> parseInt(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return std::nullopt;
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over by hand. A
    // lone "+" leaves an empty range, which is refused below.
    if (text[at] == '+') ++at;
    int value = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // A number too large for an int is an error as well, so "99999999999" is refused rather than
    // clamped, while "12abc" gives 12.
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

// "%lf" in the C locale, whatever locale the program runs in.
std::optional<double> parseDouble(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return std::nullopt;
    if (text[at] == '+') ++at;
    double value = 0;
    // The default format also accepts an exponent, which is needed because doubleText may fall
    // back to a form such as "1e-07".
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

// Six decimals as "%lf" writes them, unless that would change the value.
std::string doubleText(double value) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so the conversion always fits and its error code is not looked at.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string text(buffer, result.ptr);
    // Reads the text back to see whether six decimals were enough. 0.5 stays "0.500000", but
    // 0.1234567 would come back as 0.123457, so the shortest exact form "0.1234567" is written
    // instead. Infinities and NaN skip the test, since NaN equals nothing, itself included.
    if (std::isfinite(value) && parseDouble(text) != value) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text.assign(buffer, result.ptr);
    }
    return text;
}

// A line break inside a text would shift every later line.
std::string singleLine(std::string text) {
    // Each break becomes one blank, so "a\nb" is stored as "a b" and does not come back with its
    // line break.
    for (auto& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// Holds a place in the table so that the lines after it keep their numbers. Whatever a file has
// there is accepted and dropped.
ConfigLine reservedLine() {
    return {[](const Targets&, PasswordProtector&) { return std::string("0"); },
            [](const Targets&, const std::string&, PasswordProtector&) { return true; }};
}

// Sealed like the stored password; a plain password is still accepted.
ConfigLine passwordLine(const SettingDef& def) {
    return {[&def](const Targets& t, PasswordProtector& protector) {
                const auto sealed = protector.seal(std::get<std::string>(def.get(t)));
                return std::string(protectedPrefix) + (sealed ? toHex(*sealed) : std::string());
            },
            [&def](const Targets& t, const std::string& text, PasswordProtector& protector) {
                const std::string prefix = protectedPrefix;
                if (text.compare(0, prefix.size(), prefix) != 0) {
                    def.set(t, Value(text));
                    return true;
                }
                const auto sealed = fromHex(text.substr(prefix.size()));
                if (!sealed) return false;
                auto password = protector.open(*sealed);
                if (!password) return false;
                def.set(t, Value(std::move(*password)));
                return true;
            }};
}

// The line of a declared setting, written and read as its form says. Texts
// of any length are taken: a configuration file is the user's own.
ConfigLine declaredLine(const SettingDef& def) {
    if (def.secret) return passwordLine(def);
    switch (def.form) {
        case ValueForm::integer:
            return {[&def](const Targets& t, PasswordProtector&) {
                        return std::to_string(std::get<std::int32_t>(def.get(t)));
                    },
                    [&def](const Targets& t, const std::string& text, PasswordProtector&) {
                        const auto value = parseInt(text);
                        if (!value || *value < def.minimum || *value > def.maximum) return false;
                        def.set(t, Value(std::int32_t{*value}));
                        return true;
                    }};
        case ValueForm::real:
            return {[&def](const Targets& t, PasswordProtector&) {
                        return doubleText(std::get<double>(def.get(t)));
                    },
                    [&def](const Targets& t, const std::string& text, PasswordProtector&) {
                        const auto value = parseDouble(text);
                        if (!value) return false;
                        def.set(t, Value(*value));
                        return true;
                    }};
        default:
            return {[&def](const Targets& t, PasswordProtector&) {
                        return singleLine(std::get<std::string>(def.get(t)));
                    },
                    [&def](const Targets& t, const std::string& text, PasswordProtector&) {
                        def.set(t, Value(text));
                        return true;
                    }};
    }
}

const std::vector<ConfigLine>& configLines() {
    static const std::vector<ConfigLine> lines = [] {
        std::vector<ConfigLine> made;
        for (int line = 1; line <= configLineCount; ++line) {
            const SettingDef* def = configLineSetting(line);
            made.push_back(def ? declaredLine(*def) : reservedLine());
        }
        return made;
    }();
    return lines;
}

constexpr int lastPortStateLine = 17;

}  // namespace

std::vector<std::string> configFileLines(const SettingsTargets& targets,
                                         PasswordProtector& protector) {
    std::vector<std::string> lines;
    for (const auto& line : configLines()) lines.push_back(line.write(targets, protector));
    return lines;
}

bool saveConfigFile(const std::string& path, const SettingsTargets& targets,
                    PasswordProtector& protector) {
    std::string text;
    for (const auto& line : configFileLines(targets, protector)) text += line + '\n';
    return common::writeFileAtomically(path, text);
}

bool loadConfigFile(const std::string& path, const SettingsTargets& targets,
                    PasswordProtector& protector, std::vector<std::string>* problems) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const auto& lines = configLines();
    int number = 0;
    std::string text;
    while (number < configLineCount && std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // After the increment, number is the line being handled, counted from 1, as the messages
        // and the tests below expect.
        const ConfigLine& line = lines[number++];
        if (!line.read(targets, text, protector) && problems) {
            problems->push_back("line " + std::to_string(number) + " not taken");
        }
        // Called after the last of the five is read, so the owner sees them together and not half
        // replaced. It is called even if some of these lines were refused.
        if (number == lastPortStateLine && targets.portStatesChanged) targets.portStatesChanged();
    }
    // A file that stops among the port states still changed some of them.
    if (number > 12 && number < lastPortStateLine && targets.portStatesChanged) {
        targets.portStatesChanged();
    }
    if (number < configLineCount && problems) {
        problems->push_back("the file ends after line " + std::to_string(number));
    }
    // True means only that the file was opened; refused lines and an early end show up in problems
    // alone.
    return true;
}

}  // namespace nj::app::settings
