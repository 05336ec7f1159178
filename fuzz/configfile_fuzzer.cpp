// "*.cfg" configuration files, read into fresh settings and written back out
// (the read values then go through every line writer).
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/settings/configfile.h"
#include "fuzz/fuzzinputfile.h"

namespace {

using namespace nj;
using app::settings::Bytes;

// A vault that always answers with one fixed key, so sealed passwords in
// the input get as far as the authentication check.
class FixedKeyVault : public app::settings::KeyVault {
  public:
    std::optional<Bytes> loadKey() override { return Bytes(32, 0x5A); }
    bool storeKey(const Bytes&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzInputFile file(".cfg");
    static FixedKeyVault vault;
    static app::settings::PasswordProtector protector({&vault});

    common::CaptureSettings captureSettings;
    common::LongExposureSettings longExposure;
    imagefiles::WorkingImage image;
    capture::ColourMatrix rawMatrix{};
    int cameraType = -1;
    stacking::AlignmentSettings alignment;
    stacking::LogCombineSettings logCombine;
    sources::SourceState sources;
    app::settings::WindowSettings window;
    guiding::GuideSettings guide;
    remote::RemoteSettings remoteSettings;
    calibration::ColdPixelOptions coldPixels;
    app::settings::DriverSettings drivers;
    const app::settings::SettingsTargets targets{
        captureSettings, longExposure, image,          rawMatrix,  cameraType, alignment,
        logCombine,      sources,      window,         guide,      remoteSettings,
        coldPixels,      drivers,      {}};

    std::vector<std::string> problems;
    if (app::settings::loadConfigFile(file.write(data, size), targets, protector, &problems))
        app::settings::configFileLines(targets, protector);
    return 0;
}
