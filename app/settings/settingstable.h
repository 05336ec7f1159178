#pragma once
// Every value of the per-machine store: its name, form, built-in default,
// accepted range and the field it is bound to.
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

struct SettingDef {
    std::string name;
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

// In the order of the store's value list.
const std::vector<SettingDef>& settingsTable();
const SettingDef* findSetting(const std::string& name);

// Order in which the values are written at exit: the numbers in table order,
// then the texts in their own fixed order. Values not written are left out.
std::vector<const SettingDef*> settingsWriteOrder();

// Sets every bound field to its built-in default.
void applySettingDefaults(const SettingsTargets& targets);

}  // namespace nj::app::settings
