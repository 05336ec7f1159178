#pragma once
// What scripts ask of the view, carried out with the calls of the view's own
// menu commands.
#include "app/view/scriptmountbinding.h"
#include "scripting/scriptoperations.h"

namespace nj::app {

class CNightjarView;

class ScriptBinding : public scripting::ScriptOperations {
  public:
    explicit ScriptBinding(CNightjarView& view) : view_(view), mount_(view) {}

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
    scripting::ScriptMount* mount() override { return &mount_; }

  private:
    CNightjarView& view_;
    ScriptMountBinding mount_;
};

}  // namespace nj::app
