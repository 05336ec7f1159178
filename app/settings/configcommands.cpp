#include "app/settings/configcommands.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings/configfile.h"
#include "common/textformat.h"

namespace nj::app::settings {

namespace {

host::FileDialogRequest configDialog(const char* title, const SettingsTargets& targets) {
    host::FileDialogRequest request;
    request.title = title;
    request.defaultExtension = "cfg";
    request.initialName = "*.cfg";
    request.filter = configFilter;
    request.startDirectory = targets.capture.imageDirectory;
    return request;
}

}  // namespace

void loadConfigurationCommand(host::Host& host, const SettingsTargets& targets,
                              PasswordProtector& protector) {
    auto request = configDialog("Select the configuration file to load", targets);
    request.fileMustExist = true;
    const auto paths = host.openFileDialog(request);
    // A cancelled dialog or an empty list of paths ends the command here, before a field is
    // touched or a line logged.
    if (!paths || paths->empty()) return;
    const std::string& path = paths->front();
    std::vector<std::string> problems;
    loadConfigFile(path, targets, protector, &problems);
    for (const auto& problem : problems) host.statusLog("Configuration " + path + ": " + problem);
    host.statusLog("Configuration loaded " + path);
}

// The file there, if any, is as it was.
void reportConfigNotSaved(host::Host& host, const std::string& path) {
    const std::string reason = std::strerror(errno);
    host.message(common::format(configNotSavedText, path.c_str()));
    host.statusLog("Configuration not saved " + path + ": " + reason);
}

void saveConfigurationCommand(host::Host& host, const SettingsTargets& targets,
                              PasswordProtector& protector) {
    auto request = configDialog("Specify the configuration file name", targets);
    // Replacing another set-up by a slip of the hand would lose it.
    request.promptOverwrite = true;
    const auto path = host.saveFileDialog(request);
    if (!path) return;
    if (!saveConfigFile(*path, targets, protector)) {
        reportConfigNotSaved(host, *path);
        return;
    }
    host.statusLog("Configuration saved " + *path);
}

}  // namespace nj::app::settings
