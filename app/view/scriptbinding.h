#pragma once
// What scripts ask of the program, carried out on the view's records with
// the calls of its own menu commands.
#include <functional>
#include <string>

#include "app/view/displaystate.h"
#include "app/view/scriptmountbinding.h"
#include "capture/avicapturecommand.h"
#include "capture/videorecordcommand.h"
#include "common/commandregistry.h"
#include "host/host.h"
#include "imagefiles/workingimage.h"
#include "remote/remotecontrol.h"
#include "scripting/scriptoperations.h"
#include "sources/framesource.h"
#include "sources/sourcecommands.h"

namespace nj::app {

// The records the script operations work on (each outlives the binding) and
// the steps that only the view can take.
struct ScriptBindingParts {
    host::Host& host;
    common::CommandRegistry& commands;
    imagefiles::WorkingImage& image;
    DisplayState& display;
    sources::SourceState& sourceState;
    remote::RemoteControl& remote;
    capture::AviRecordingCommand& aviCommand;
    capture::VideoRecordCommand& videoCommand;
    // The source a capture can use; null when none is connected.
    std::function<sources::FrameSource*()> connectedSource;
    std::function<void()> disconnectSource;
    // "connectdriver:" with the 1-based VfW slot, as the Driver menu connects it.
    std::function<void(int number)> connectDriver;
    // The FITS file the save command writes; false when it was not written.
    std::function<bool(const std::string& path)> writeFits;
    // The configuration file into and from every settings record.
    std::function<bool(const std::string& path)> loadConfig;
    std::function<bool(const std::string& path)> saveConfig;
    ScriptMountParts mount;
};

class ScriptBinding : public scripting::ScriptOperations {
  public:
    explicit ScriptBinding(ScriptBindingParts parts) : p_(std::move(parts)), mount_(p_.mount) {}

    bool captureSourceConnected() override;
    void connectVfwDriver(int number) override;
    void connectWdmDevice(int number) override;
    void showChangedImage(bool autoContrast) override;
    bool loadFitsImage(const std::string& path) override;
    bool saveFitsImage(const std::string& path) override;
    bool exportImage(const std::string& path, bool jpeg) override;
    bool loadConfigFile(const std::string& path) override;
    bool saveConfigFile(const std::string& path) override;
    void toggleExternalControl() override;
    void setFtpText(scripting::FtpText field, const std::string& value) override;
    void setFtpSwitch(scripting::FtpSwitch which, bool on) override;
    void uploadCurrentImage() override;
    std::optional<calibration::StarWindow> starWindow() override;
    void recordAvi(int seconds, double framesPerSecond, const std::string& path) override;
    bool recordVideo(std::int64_t frames, double seconds, const std::string& path) override;
    bool recordingVideo() override { return p_.videoCommand.recording(); }
    scripting::ScriptMount* mount() override { return &mount_; }

  private:
    ScriptBindingParts p_;
    ScriptMountBinding mount_;
};

}  // namespace nj::app
