#include "app/settings/configfile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>

#include "app/settings/settingsvalue.h"
#include "common/atomicfile.h"

namespace nj::app::settings {

namespace {

using Targets = SettingsTargets;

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
    if (text[at] == '+') ++at;
    int value = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

// "%lf" in the C locale, whatever locale the program runs in.
std::optional<double> parseDouble(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return std::nullopt;
    if (text[at] == '+') ++at;
    double value = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

// Six decimals as "%lf" writes them, unless that would change the value.
std::string doubleText(double value) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string text(buffer, result.ptr);
    if (std::isfinite(value) && parseDouble(text) != value) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text.assign(buffer, result.ptr);
    }
    return text;
}

// A line break inside a text would shift every later line.
std::string singleLine(std::string text) {
    for (auto& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

template <class Field>
using Access = Field& (*)(const Targets&);

ConfigLine intLine(Access<int> field, int minimum = INT32_MIN, int maximum = INT32_MAX) {
    return {
        [field](const Targets& t, PasswordProtector&) { return std::to_string(field(t)); },
        [field, minimum, maximum](const Targets& t, const std::string& text, PasswordProtector&) {
            const auto value = parseInt(text);
            if (!value || *value < minimum || *value > maximum) return false;
            field(t) = *value;
            return true;
        }};
}

ConfigLine boolLine(Access<bool> field) {
    return {[field](const Targets& t, PasswordProtector&) { return std::to_string(int{field(t)}); },
            [field](const Targets& t, const std::string& text, PasswordProtector&) {
                const auto value = parseInt(text);
                if (!value) return false;
                field(t) = *value != 0;
                return true;
            }};
}

ConfigLine byteLine(Access<std::uint8_t> field) {
    return {[field](const Targets& t, PasswordProtector&) { return std::to_string(int{field(t)}); },
            [field](const Targets& t, const std::string& text, PasswordProtector&) {
                const auto value = parseInt(text);
                if (!value || *value < 0 || *value > 255) return false;
                field(t) = static_cast<std::uint8_t>(*value);
                return true;
            }};
}

template <class Enum>
ConfigLine enumLine(Access<Enum> field, int maximum) {
    return {[field](const Targets& t, PasswordProtector&) {
                return std::to_string(static_cast<int>(field(t)));
            },
            [field, maximum](const Targets& t, const std::string& text, PasswordProtector&) {
                const auto value = parseInt(text);
                if (!value || *value < 0 || *value > maximum) return false;
                field(t) = static_cast<Enum>(*value);
                return true;
            }};
}

ConfigLine doubleLine(Access<double> field) {
    return {[field](const Targets& t, PasswordProtector&) { return doubleText(field(t)); },
            [field](const Targets& t, const std::string& text, PasswordProtector&) {
                const auto value = parseDouble(text);
                if (!value) return false;
                field(t) = *value;
                return true;
            }};
}

ConfigLine textLine(Access<std::string> field) {
    return {[field](const Targets& t, PasswordProtector&) { return singleLine(field(t)); },
            [field](const Targets& t, const std::string& text, PasswordProtector&) {
                field(t) = text;
                return true;
            }};
}

ConfigLine reservedLine() {
    return {[](const Targets&, PasswordProtector&) { return std::string("0"); },
            [](const Targets&, const std::string&, PasswordProtector&) { return true; }};
}

// Sealed like the stored password; a plain password is still accepted.
ConfigLine passwordLine() {
    return {[](const Targets& t, PasswordProtector& protector) {
                const auto sealed = protector.seal(t.remote.ftp.ftpPassword);
                return std::string(protectedPrefix) + (sealed ? toHex(*sealed) : std::string());
            },
            [](const Targets& t, const std::string& text, PasswordProtector& protector) {
                const std::string prefix = protectedPrefix;
                if (text.compare(0, prefix.size(), prefix) != 0) {
                    t.remote.ftp.ftpPassword = text;
                    return true;
                }
                const auto sealed = fromHex(text.substr(prefix.size()));
                if (!sealed) return false;
                auto password = protector.open(*sealed);
                if (!password) return false;
                t.remote.ftp.ftpPassword = std::move(*password);
                return true;
            }};
}

const std::vector<ConfigLine>& configLines() {
    static const std::vector<ConfigLine> lines = {
        intLine([](const Targets& t) -> int& { return t.capture.framesPerImage; }, 1, 9000),
        intLine([](const Targets& t) -> int& { return t.capture.totalImages; }, 1, 1200),
        enumLine<common::CaptureMethod>(
            [](const Targets& t) -> common::CaptureMethod& { return t.capture.captureMethod; }, 2),
        intLine([](const Targets& t) -> int& { return t.guide.guideComPort; }, 0),
        intLine([](const Targets& t) -> int& { return t.guide.guideRotation; }, 0, 3),
        intLine([](const Targets& t) -> int& { return t.alignment.cursorType; }, 0, 2),
        intLine([](const Targets& t) -> int& { return t.guide.minImpulse; }),
        intLine([](const Targets& t) -> int& { return t.guide.defaultImpulse; }),
        intLine([](const Targets& t) -> int& { return t.guide.maxImpulse; }),
        intLine([](const Targets& t) -> int& { return t.capture.timeLapseMs; }, 0),
        enumLine<common::AutoContrastMode>(
            [](const Targets& t) -> common::AutoContrastMode& {
                return t.capture.autoContrastMode;
            },
            2),
        intLine([](const Targets& t) -> int& { return t.longExposure.cameraPort; }),
        byteLine([](const Targets& t) -> std::uint8_t& { return t.longExposure.quiescentState; }),
        byteLine([](const Targets& t) -> std::uint8_t& { return t.longExposure.integrationState; }),
        byteLine([](const Targets& t) -> std::uint8_t& { return t.longExposure.postState; }),
        byteLine([](const Targets& t) -> std::uint8_t& { return t.longExposure.disabledState; }),
        byteLine([](const Targets& t) -> std::uint8_t& { return t.longExposure.finaleState; }),
        reservedLine(),
        intLine([](const Targets& t) -> int& { return t.longExposure.exposureMs; }, 0),
        intLine([](const Targets& t) -> int& { return t.longExposure.postMs; }, 0),
        intLine([](const Targets& t) -> int& { return t.remote.ftp.ftpFormat; }, -1, 1),
        boolLine([](const Targets& t) -> bool& { return t.guide.impulsesInFrames; }),
        boolLine([](const Targets& t) -> bool& { return t.remote.ftp.ftpEnabled; }),
        boolLine([](const Targets& t) -> bool& { return t.remote.ftp.ftpTimeTag; }),
        boolLine([](const Targets& t) -> bool& { return t.capture.saveFits; }),
        boolLine([](const Targets& t) -> bool& { return t.alignment.refineManual; }),
        boolLine([](const Targets& t) -> bool& { return t.guide.guideMirror; }),
        boolLine([](const Targets& t) -> bool& { return t.image.colourImages; }),
        boolLine([](const Targets& t) -> bool& { return t.capture.displayDuringCapture; }),
        boolLine([](const Targets& t) -> bool& { return t.capture.autoAddAligned; }),
        boolLine([](const Targets& t) -> bool& { return t.longExposure.parallelControl; }),
        doubleLine([](const Targets& t) -> double& { return t.capture.blackFraction; }),
        doubleLine([](const Targets& t) -> double& { return t.capture.whiteFraction; }),
        textLine([](const Targets& t) -> std::string& { return t.capture.imageDirectory; }),
        textLine([](const Targets& t) -> std::string& { return t.capture.fileNamePrefix; }),
        textLine([](const Targets& t) -> std::string& { return t.remote.ftp.ftpServer; }),
        textLine([](const Targets& t) -> std::string& { return t.remote.ftp.ftpUser; }),
        passwordLine(),
        textLine([](const Targets& t) -> std::string& { return t.remote.ftp.ftpFileName; }),
        textLine([](const Targets& t) -> std::string& { return t.remote.ftp.ftpDirectory; }),
        textLine([](const Targets& t) -> std::string& { return t.remote.ftp.ftpTitle; }),
    };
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
        const ConfigLine& line = lines[number++];
        if (!line.read(targets, text, protector) && problems) {
            problems->push_back("line " + std::to_string(number) + " not taken");
        }
        if (number == lastPortStateLine && targets.portStatesChanged) targets.portStatesChanged();
    }
    // A file that stops among the port states still changed some of them.
    if (number > 12 && number < lastPortStateLine && targets.portStatesChanged) {
        targets.portStatesChanged();
    }
    if (number < configLineCount && problems) {
        problems->push_back("the file ends after line " + std::to_string(number));
    }
    return true;
}

}  // namespace nj::app::settings
