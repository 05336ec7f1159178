#include "app/settings/settingsfile.h"

#include "common/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace nj::app::settings {

namespace {

constexpr const char* fileHeader =
    "# Nightjar settings: one value a line, as name, form (int, double, float,\n"
    "# text, binary) and value. Written by the program at exit.\n";

bool validName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Blanks and control characters would break the split into name, form and value. A leading
        // '#' or '[' would turn the line into a comment or a key, and these are refused at any
        // position.
        if (byte <= 0x20 || byte == 0x7f || c == '"' || c == '#' || c == '[') return false;
    }
    return true;
}

std::string lineProblem(int number, const std::string& what) {
    return "line " + std::to_string(number) + ": " + what;
}

// Parses "name form value"; the value is everything after the second blank.
std::optional<StoredValue> parseValueLine(std::string_view line, std::string& problem) {
    const auto firstBlank = line.find(' ');
    if (firstBlank == std::string_view::npos) {
        problem = "no form";
        return std::nullopt;
    }
    const std::string_view name = line.substr(0, firstBlank);
    std::string_view rest = line.substr(firstBlank + 1);
    const auto secondBlank = rest.find(' ');
    const std::string_view formWord = rest.substr(0, secondBlank);
    // Only the first two blanks separate, so a value may contain blanks itself. Without a second
    // blank the value is empty, and decodeValue decides whether the form allows that.
    const std::string_view valueText =
        secondBlank == std::string_view::npos ? std::string_view() : rest.substr(secondBlank + 1);
    if (!validName(name)) {
        problem = "bad value name";
        return std::nullopt;
    }
    const auto form = parseFormName(formWord);
    if (!form) {
        problem = "unknown form of " + std::string(name);
        return std::nullopt;
    }
    auto value = decodeValue(*form, valueText);
    if (!value) {
        problem = "bad " + std::string(formWord) + " value of " + std::string(name);
        return std::nullopt;
    }
    return StoredValue{std::string(name), std::move(*value)};
}

}  // namespace

const Value* SettingsSection::find(const std::string& name) const {
    for (const auto& stored : values) {
        if (stored.name == name) return &stored.value;
    }
    return nullptr;
}

// Replaces in place, so a value keeps its position in the file and a name set through here occurs
// once in the section.
void SettingsSection::set(const std::string& name, Value value) {
    for (auto& stored : values) {
        if (stored.name == name) {
            stored.value = std::move(value);
            return;
        }
    }
    values.push_back({name, std::move(value)});
}

SettingsSection* SettingsFileContents::section(const std::string& keyPath) {
    for (auto& s : sections) {
        if (s.keyPath == keyPath) return &s;
    }
    return nullptr;
}

const SettingsSection* SettingsFileContents::section(const std::string& keyPath) const {
    for (const auto& s : sections) {
        if (s.keyPath == keyPath) return &s;
    }
    return nullptr;
}

// The reference holds only until another section is added, since the vector may then move its
// elements.
SettingsSection& SettingsFileContents::sectionOrNew(const std::string& keyPath) {
    if (auto* existing = section(keyPath)) return *existing;
    sections.push_back({keyPath, {}});
    return sections.back();
}

std::filesystem::path settingsDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path.
    if (config && config[0] == '/') return std::filesystem::path(config) / "nightjar";
    const char* home = std::getenv("HOME");
    // Without HOME the settings go below the current directory.
    return std::filesystem::path(home ? home : ".") / ".config" / "nightjar";
}

std::filesystem::path settingsFilePath() {
    return settingsDirectory() / "settings.conf";
}

SettingsFileRead readSettingsFile(const std::filesystem::path& path) {
    SettingsFileRead read;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A file that is simply not there is no problem, only exists == false. One that is there
        // but cannot be opened is reported.
        if (std::filesystem::exists(path)) read.problems.push_back("cannot be opened");
        return read;
    }
    read.exists = true;
    SettingsSection* current = nullptr;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            // A damaged key line is skipped alone: the values after it stay
            // with the key before it, rather than being lost with it.
            if (line.size() < 3 || line.back() != ']') {
                read.problems.push_back(lineProblem(number, "bad key line; skipped"));
                continue;
            }
            // "[a]" gives the key "a". A key that occurs twice continues its first section, and
            // fetching the pointer anew each time matters because adding a section may move the
            // others.
            current = &read.contents.sectionOrNew(line.substr(1, line.size() - 2));
            continue;
        }
        if (!current) {
            read.problems.push_back(lineProblem(number, "value outside a key"));
            continue;
        }
        std::string problem;
        auto stored = parseValueLine(line, problem);
        if (!stored) {
            read.problems.push_back(lineProblem(number, problem));
            continue;
        }
        // When a name is repeated under a key, the last line wins.
        current->set(stored->name, std::move(stored->value));
    }
    // std::getline stops the same way at the end of the file and on a failed read; only bad()
    // tells them apart.
    if (in.bad()) read.problems.push_back("read error");
    return read;
}

std::string settingsFileText(const SettingsFileContents& contents) {
    std::string text = fileHeader;
    for (const auto& section : contents.sections) {
        text += "\n[" + section.keyPath + "]\n";
        for (const auto& stored : section.values) {
            // Such a name could not be read back, so its value is left out.
            if (!validName(stored.name)) continue;
            text += stored.name;
            text += ' ';
            text += formName(formOf(stored.value));
            text += ' ';
            text += encodeValue(stored.value);
            text += '\n';
        }
    }
    return text;
}

bool replaceFileAtomically(const std::filesystem::path& path, const std::string& text,
                           unsigned mode, std::string* error) {
    const auto fail = [error](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    common::AtomicFile out(path.string(), {.mode = mode, .forceMode = true});
    if (!out.write(text) || !out.commit()) {
        errno = out.error();
        return fail("cannot write " + path.string());
    }
    return true;
}

bool writeSettingsFile(const std::filesystem::path& path, const SettingsFileContents& contents,
                       std::string* error) {
    return replaceFileAtomically(path, settingsFileText(contents), 0600, error);
}

}  // namespace nj::app::settings
