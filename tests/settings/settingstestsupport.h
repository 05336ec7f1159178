/*
 * Lets tests load and save settings without the running program: the records are bound through
 * targets(), while the vault and the log take the place of the real ones behind the same
 * interfaces.
 */
#pragma once
// Records that the settings code is bound to, a key vault in memory and a
// log that keeps its lines.
#include <optional>
#include <string>
#include <vector>

#include "app/settings/keyvault.h"
#include "app/settings/settingstargets.h"
#include "host/statuslog.h"

namespace nj::test {

struct SettingsRecords {
    common::CaptureSettings capture;
    common::LongExposureSettings longExposure;
    imagefiles::WorkingImage image;
    capture::ColourMatrix rawMatrix{};
    // -1 means that no camera type has been chosen yet.
    int cameraType = -1;
    stacking::AlignmentSettings alignment;
    stacking::LogCombineSettings logCombine;
    sources::SourceState sources;
    app::settings::WindowSettings window;
    guiding::GuideSettings guide;
    remote::RemoteSettings remote;
    calibration::ColdPixelOptions coldPixels;
    app::settings::DriverSettings drivers;
    int portStateCalls = 0;

    // Filled by position, so the order must follow the members of SettingsTargets. The result
    // refers back to this object, also through the captured this, so the records must outlive it
    // and stay where they are.
    app::settings::SettingsTargets targets() {
        return {capture,    longExposure,
                image,      rawMatrix,
                cameraType, alignment,
                logCombine, sources,
                window,     guide,
                remote,     coldPixels,
                drivers,    [this] { ++portStateCalls; }};
    }
};

class MemoryVault : public app::settings::KeyVault {
  public:
    std::optional<app::settings::Bytes> loadKey() override { return answers ? key : std::nullopt; }
    bool storeKey(const app::settings::Bytes& newKey) override {
        // While answers is false, both calls fail but a key already held is kept, so a test can
        // lock the vault and open it again.
        if (!answers) return false;
        key = newKey;
        return true;
    }
    bool answers = true;
    std::optional<app::settings::Bytes> key;
};

class LogRecorder : public host::StatusLogSink {
  public:
    void statusLog(const std::string& text) override { lines.push_back(text); }
    bool mentions(const std::string& part) const {
        for (const auto& line : lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& text);

}  // namespace nj::test
