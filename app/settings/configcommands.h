#pragma once
// The "&File" menu commands "&Load configuration" and "Save &configuration".
#include "app/settings/passwordprotector.h"
#include "app/settings/settingstargets.h"
#include "host/host.h"

namespace nj::app::settings {

inline constexpr const char* configFilter = "Config Files (*.cfg)|*.cfg||";

// "&Load configuration": open dialog, loadConfigFile, log line. Fields are
// replaced only; nothing is redrawn, reconnected or reopened.
void loadConfigurationCommand(host::Host& host, const SettingsTargets& targets,
                              PasswordProtector& protector);
// "Save &configuration": save dialog, saveConfigFile, log line.
void saveConfigurationCommand(host::Host& host, const SettingsTargets& targets,
                              PasswordProtector& protector);

}  // namespace nj::app::settings
