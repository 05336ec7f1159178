#pragma once
// The per-machine settings file: sections named by key path, each a list of
// named values with their form. Lines look like
//   [SOFTWARE\Tarnhill\Nightjar\3.4]
//   DIR text "/home/observer/images/"
// Written to a new name and renamed over the old one, so a crash while
// writing leaves the previous file whole.
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings/settingsvalue.h"

namespace nj::app::settings {

inline constexpr const char* settingsKeyPath = "SOFTWARE\\Tarnhill\\Nightjar\\3.4";

struct StoredValue {
    std::string name;
    Value value;
};

struct SettingsSection {
    std::string keyPath;
    std::vector<StoredValue> values;  // in file order, names unique

    const Value* find(const std::string& name) const;
    // Replaces the value of that name, or appends it.
    void set(const std::string& name, Value value);
};

struct SettingsFileContents {
    std::vector<SettingsSection> sections;

    SettingsSection* section(const std::string& keyPath);
    const SettingsSection* section(const std::string& keyPath) const;
    SettingsSection& sectionOrNew(const std::string& keyPath);
};

struct SettingsFileRead {
    bool exists = false;  // the file was there and could be opened
    SettingsFileContents contents;
    // One text per line that could not be taken ("line 7: ..."); the rest
    // of the file is read all the same.
    std::vector<std::string> problems;
};

// $XDG_CONFIG_HOME/nightjar (default ~/.config/nightjar).
std::filesystem::path settingsDirectory();
std::filesystem::path settingsFilePath();

SettingsFileRead readSettingsFile(const std::filesystem::path& path);
std::string settingsFileText(const SettingsFileContents& contents);

// Writes text to path through a new file in the same directory that is
// renamed over the old one. mode is the new file's permission bits.
bool replaceFileAtomically(const std::filesystem::path& path, const std::string& text,
                           unsigned mode, std::string* error = nullptr);
bool writeSettingsFile(const std::filesystem::path& path, const SettingsFileContents& contents,
                       std::string* error = nullptr);

}  // namespace nj::app::settings
