#pragma once
// Reads every setting at start and writes them back at exit, in the
// per-machine settings file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/settings/passwordprotector.h"
#include "app/settings/settingsfile.h"
#include "app/settings/settingstable.h"
#include "app/settings/settingstargets.h"
#include "host/statuslog.h"

namespace nj::app::settings {

class SettingsStore {
  public:
    SettingsStore(host::StatusLogSink& log, PasswordProtector& protector,
                  std::filesystem::path file = settingsFilePath());

    // Sets every field to its default, then takes each stored value that can
    // be read. False on a first run (no stored settings yet). Problems with
    // the file are logged; they never stop the start.
    bool loadSettings(const SettingsTargets& targets);
    // Writes every value that is written, keeping whatever else the file
    // holds (values never written, other versions' keys). False when the
    // file could not be written; that is logged too.
    bool saveSettings(const SettingsTargets& targets);

    const std::filesystem::path& filePath() const { return file_; }

  private:
    void report(const std::string& problem);
    void takeValue(const SettingsTargets& targets, const SettingDef& def, const Value& stored);
    void takePassword(const SettingsTargets& targets, const Value& stored);
    // The FTP password as it goes into the file; nullopt: leave it out.
    std::optional<Value> passwordToStore(const std::string& password);

    host::StatusLogSink& log_;
    PasswordProtector& protector_;
    std::filesystem::path file_;
    // The sealed password as read, and the password it stood for when the
    // settings were loaded; written back untouched while that is unchanged
    // (also when no key opens it on this run).
    std::optional<Bytes> sealedAtLoad_;
    std::optional<std::string> passwordAtLoad_;
};

// What the start-up sequence asks of owners outside this folder; each may be empty.
struct StartupSteps {
    std::function<void()> loadGuideCommands;  // the command set chosen by "SGF"
    // Guide pin masks and the shared-port warning.
    std::function<void()> checkPortConflict;
    // The "Camera type" dialog; nullopt when nothing was chosen.
    std::function<std::optional<int>()> chooseCameraType;
};

// loadSettings and the start-up steps that follow it, ending with the log
// line "Nightjar started".
void startUp(SettingsStore& store, const SettingsTargets& targets, host::StatusLogSink& log,
             const StartupSteps& steps);

}  // namespace nj::app::settings
