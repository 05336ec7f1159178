/*
 * Fills the program's fields from the stored settings at start and merges their current values
 * back at exit, with the settings table giving each name, form and field. Loading puts defaults in
 * first, so a missing or refused value needs no further handling. Saving reads the file again,
 * builds a fresh section from the fields and adds the old values it does not replace. The FTP
 * password goes its own way: what was noted at load decides what is written, so a load has to come
 * before a save on the same store.
 */
#include "app/settings/settingsstore.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "app/settings/settingstable.h"
#include "capture/imageops.h"

namespace nj::app::settings {

namespace {

// This machine's port devices: "COMDEV1".."COMDEV8" and "LPTDEV" followed by
// the port address in hexadecimal ("LPTDEV378").
constexpr std::string_view serialDeviceValue = "COMDEV";
// Must be as long as serialDeviceValue, because takeDevicePaths cuts either prefix off by that one
// length.
constexpr std::string_view parallelDeviceValue = "LPTDEV";

bool isDeviceValue(const std::string& name) {
    return name.rfind(serialDeviceValue, 0) == 0 || name.rfind(parallelDeviceValue, 0) == 0;
}

void takeDevicePaths(const SettingsSection& section, ports::PortDevicePaths& paths) {
    for (const auto& stored : section.values) {
        const auto* path = std::get_if<std::string>(&stored.value);
        if (!path || !isDeviceValue(stored.name)) continue;
        const std::string suffix = stored.name.substr(serialDeviceValue.size());
        if (stored.name.rfind(serialDeviceValue, 0) == 0) {
            const int com = std::atoi(suffix.c_str());
            // Turning the number back into text refuses spellings that atoi lets through:
            // "COMDEV03" gives 3, but "3" is not "03". The range check keeps com - 1 inside
            // serialDevices.
            if (com >= 1 && com <= ports::serialPortCount && std::to_string(com) == suffix) {
                paths.serialDevices[com - 1] = *path;
            }
        } else if (const int address = ports::parseHexAddress(suffix); address > 0) {
            paths.parallelDevices[address] = *path;
        }
    }
}

void putDevicePaths(const ports::PortDevicePaths& paths, SettingsSection& section) {
    for (int i = 0; i < ports::serialPortCount; ++i) {
        // An empty path is left out; as saveSettings also drops the old value of that name,
        // clearing a path removes it from the file.
        if (paths.serialDevices[i].empty()) continue;
        section.values.push_back(
            {std::string(serialDeviceValue) + std::to_string(i + 1), paths.serialDevices[i]});
    }
    for (const auto& [address, path] : paths.parallelDevices) {
        char name[32];
        std::snprintf(name, sizeof name, "LPTDEV%X", static_cast<unsigned>(address));
        section.values.push_back({name, path});
    }
}

// The damaged file is kept for the user to look into, without a password
// in the clear: the password itself is saved sealed with the settings.
void keepDamagedCopy(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text, line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        const std::string_view rest =
            start == std::string::npos ? std::string_view() : std::string_view(line).substr(start);
        // A sealed password line stays in the copy; one in another form is dropped, however far it
        // is indented.
        if (rest.starts_with("FTPp") && !rest.starts_with("FTPp binary ")) continue;
        text += line + '\n';
    }
    replaceFileAtomically(file.string() + ".damaged", text, 0600);
}

}  // namespace

SettingsStore::SettingsStore(host::StatusLogSink& log, PasswordProtector& protector,
                             std::filesystem::path file)
    : log_(log), protector_(protector), file_(std::move(file)) {}

void SettingsStore::report(const std::string& problem) {
    log_.statusLog("Settings file " + file_.string() + ": " + problem);
}

bool SettingsStore::loadSettings(const SettingsTargets& targets) {
    applySettingDefaults(targets);
    sealedAtLoad_.reset();
    passwordAtLoad_ = targets.remote.ftp.ftpPassword;
    const SettingsFileRead read = readSettingsFile(file_);
    for (const auto& problem : read.problems) report(problem);
    const SettingsSection* section = read.contents.section(settingsKeyPath);
    if (!section) return false;
    for (const auto& def : settingsTable()) {
        if (const Value* stored = section->find(def.name)) takeValue(targets, def, *stored);
    }
    if (targets.devicePaths) takeDevicePaths(*section, *targets.devicePaths);
    // Taken after the loop, so it is the password just read, or the default when the sealed one
    // could not be opened. passwordToStore compares with it to see whether the user changed it.
    passwordAtLoad_ = targets.remote.ftp.ftpPassword;
    return true;
}

void SettingsStore::takeValue(const SettingsTargets& targets, const SettingDef& def,
                              const Value& stored) {
    if (def.secret) {
        takePassword(targets, stored);
        return;
    }
    if (def.accepts(stored)) {
        def.set(targets, stored);
        return;
    }
    // Tells apart why accepts refused: another form, a text over its limit, or else a number out
    // of bounds or not finite. An ETIM of -5 has the right form but lies below 0, so it is
    // reported as out of range and 10000 stays.
    if (formOf(stored) != def.form) {
        report(def.name + " is not of form " + std::string(formName(def.form)) + "; default kept");
    } else if (def.form == ValueForm::text) {
        report(def.name + " is longer than " + std::to_string(def.textLimit) +
               " characters; default kept");
    } else {
        report(def.name + " is out of range; default kept");
    }
}

void SettingsStore::takePassword(const SettingsTargets& targets, const Value& stored) {
    if (formOf(stored) == ValueForm::binary) {
        // Kept before opening is tried, so that a failed opening still leaves the bytes to write
        // back.
        sealedAtLoad_ = std::get<Bytes>(stored);
        if (auto password = protector_.open(*sealedAtLoad_)) {
            targets.remote.ftp.ftpPassword = std::move(*password);
        } else {
            report("the FTP password cannot be unlocked on this run; it is kept as stored");
        }
        return;
    }
    // A plain password from an older store is still taken; it is sealed at exit.
    const SettingDef* def = findSetting("FTPp");
    if (def->accepts(stored)) {
        targets.remote.ftp.ftpPassword = std::get<std::string>(stored);
    } else {
        report("FTPp cannot be read; default kept");
    }
}

std::optional<Value> SettingsStore::passwordToStore(const std::string& password) {
    // After a failed opening both passwords here are the default, so the stored bytes survive a
    // run in which nobody typed a new one.
    if (sealedAtLoad_ && passwordAtLoad_ && password == *passwordAtLoad_) {
        return Value(*sealedAtLoad_);
    }
    // The built-in placeholder needs no key: left out, it reads back the same.
    // So the key is only made once the user gives a password of their own.
    if (!sealedAtLoad_ && Value(password) == findSetting("FTPp")->defaultNow()) return std::nullopt;
    if (auto sealed = protector_.seal(password)) return Value(std::move(*sealed));
    report("no place to keep the FTP password key; the password is not saved");
    if (sealedAtLoad_) return Value(*sealedAtLoad_);
    return std::nullopt;
}

bool SettingsStore::saveSettings(const SettingsTargets& targets) {
    // Values this program does not write stay as they are, as they would under a registry key.
    SettingsFileRead current = readSettingsFile(file_);
    // Has to come before the write below, which replaces the file and with it the lines that could
    // not be read.
    if (!current.problems.empty() && current.exists) keepDamagedCopy(file_);
    SettingsSection fresh{settingsKeyPath, {}};
    for (const SettingDef* def : settingsWriteOrder()) {
        if (!def->secret) {
            fresh.values.push_back({def->name, def->get(targets)});
        } else if (auto password = passwordToStore(targets.remote.ftp.ftpPassword)) {
            fresh.values.push_back({def->name, std::move(*password)});
        }
    }
    if (targets.devicePaths) putDevicePaths(*targets.devicePaths, fresh);
    if (const SettingsSection* old = current.contents.section(settingsKeyPath)) {
        for (const auto& stored : old->values) {
            const SettingDef* def = findSetting(stored.name);
            // A written or secret name counts as replaced even when it was left out of fresh.
            // Read-only ones such as "NOEL" and names the table lacks are carried over.
            const bool replaced = (def && (def->written || def->secret)) ||
                                  (targets.devicePaths && isDeviceValue(stored.name));
            // A password left out must not survive in an older plain form.
            if (!replaced && !fresh.find(stored.name)) fresh.values.push_back(stored);
        }
    }
    // old points into current.contents, so this move has to wait until the loop above is done.
    SettingsFileContents contents = std::move(current.contents);
    contents.sectionOrNew(settingsKeyPath) = std::move(fresh);
    std::string error;
    if (!writeSettingsFile(file_, contents, &error)) {
        report("not saved: " + error);
        return false;
    }
    return true;
}

// The load comes first because the later steps work on the fields it fills. Its result is not
// needed: a first run goes through the same steps with defaults.
void startUp(SettingsStore& store, const SettingsTargets& targets, host::StatusLogSink& log,
             const StartupSteps& steps) {
    store.loadSettings(targets);
    if (steps.loadGuideCommands) steps.loadGuideCommands();
    if (targets.portStatesChanged) targets.portStatesChanged();
    if (steps.checkPortConflict) steps.checkPortConflict();
    if (!targets.capture.imageDirectory.empty()) {
        std::error_code ignored;
        std::filesystem::current_path(targets.capture.imageDirectory, ignored);
    }
    imagefiles::deriveChannelMasks(targets.image);
    // With AVI off, FITS is switched on whatever was stored, so at least one of the two is on.
    if (!targets.capture.saveAvi) targets.capture.saveFits = true;
    // -1 is the table's default for "CAMTYPE". If the dialog gives nothing it stays -1 and is
    // saved so, and the next start asks again.
    if (targets.cameraType == -1 && steps.chooseCameraType) {
        if (auto chosen = steps.chooseCameraType()) targets.cameraType = *chosen;
    }
    log.statusLog("Nightjar started");
}

}  // namespace nj::app::settings
