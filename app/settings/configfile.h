#pragma once
// Configuration files ("*.cfg"): 41 lines, one value each, in a fixed order.
#include <string>
#include <vector>

#include "app/settings/passwordprotector.h"
#include "app/settings/settingstable.h"
#include "app/settings/settingstargets.h"

namespace nj::app::settings {

// Line 18 is kept free; it is written as 0 and never read.
inline constexpr int reservedConfigLine = 18;
// Line 38 holds the FTP password in this sealed form (hex after the prefix).
inline constexpr const char* protectedPrefix = "protected:";

// True when the file could be opened. Lines are taken in order; one that does
// not parse or lies out of range leaves its field as it was, and a short file
// sets only the fields it has. Each such line is described in problems.
bool loadConfigFile(const std::string& path, const SettingsTargets& targets,
                    PasswordProtector& protector, std::vector<std::string>* problems = nullptr);
// True when the file could be written.
bool saveConfigFile(const std::string& path, const SettingsTargets& targets,
                    PasswordProtector& protector);

// The 41 lines as saveConfigFile writes them.
std::vector<std::string> configFileLines(const SettingsTargets& targets,
                                         PasswordProtector& protector);

}  // namespace nj::app::settings
