#pragma once
// Every kept setting, declared once: its name in the per-machine store (if
// it is kept there), its line in configuration files (if it has one), form,
// built-in default, accepted range and the field it is bound to. The store
// and the configuration files are both derived from these declarations.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/settingstargets.h"
#include "app/settings/settingsvalue.h"

namespace nj::app::settings {

// Longest text the store takes back; a longer stored text leaves the default.
inline constexpr std::size_t storedTextLimit = 78;

enum class DefaultKind {
    fixed,             // defaultValue
    currentDirectory,  // the process's directory when the settings are loaded
};

// Configuration files have this many lines.
inline constexpr int configLineCount = 41;

struct SettingDef {
    std::string name;  // empty for a setting kept only in configuration files
    bool inRegistry = true;
    int configLine = 0;  // 1..configLineCount; 0: not in configuration files
    ValueForm form = ValueForm::integer;
    Value defaultValue;
    DefaultKind defaultKind = DefaultKind::fixed;
    bool written = true;  // false: read at start, never written back
    // Held only in protected form (the FTP password).
    bool secret = false;
    // Integers outside [minimum, maximum] are not taken.
    std::int32_t minimum = INT32_MIN;
    std::int32_t maximum = INT32_MAX;
    // Texts longer than this are not taken.
    std::size_t textLimit = storedTextLimit;
    std::function<Value(const SettingsTargets&)> get;
    std::function<void(const SettingsTargets&, const Value&)> set;

    bool accepts(const Value& value) const;
    Value defaultNow() const;
};

// Every declaration, the store's and the configuration files' alike.
const std::vector<SettingDef>& settingDeclarations();
// The store's values, in the order of its value list.
const std::vector<SettingDef>& settingsTable();
// The declaration of configuration line n (1-based); null for the reserved line.
const SettingDef* configLineSetting(int line);
const SettingDef* findSetting(const std::string& name);

// Order in which the values are written at exit: the numbers in table order,
// then the texts in their own fixed order. Values not written are left out.
std::vector<const SettingDef*> settingsWriteOrder();

// Sets every bound field to its built-in default.
void applySettingDefaults(const SettingsTargets& targets);

}  // namespace nj::app::settings
