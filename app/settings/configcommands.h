#pragma once
// The "&File" menu commands "&Load configuration" and "Save &configuration".
#include "app/settings/passwordprotector.h"
#include "app/settings/settingstargets.h"
#include "host/host.h"

namespace nj::app::settings {

inline constexpr const char* configFilter = "Config Files (*.cfg)|*.cfg||";
// "%s" is the path.
inline constexpr const char* configNotSavedText =
    "The configuration could not be saved to [%s].\nThe file there, if any, is unchanged.";

// The message and log line of a configuration file that could not be saved
// (errno still tells why).
void reportConfigNotSaved(host::Host& host, const std::string& path);

// "&Load configuration": open dialog, loadConfigFile, log line. Fields are
// replaced only; nothing is redrawn, reconnected or reopened.
void loadConfigurationCommand(host::Host& host, const SettingsTargets& targets,
                              PasswordProtector& protector);
// "Save &configuration": save dialog, saveConfigFile, log line; a failed
// save is shown and logged as such.
void saveConfigurationCommand(host::Host& host, const SettingsTargets& targets,
                              PasswordProtector& protector);

}  // namespace nj::app::settings
