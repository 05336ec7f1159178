#pragma once
// The state owner of the program: the working image, every settings record,
// the connected frame source and the capture sequence. It has no window of
// its own; everything the user sees goes through the host.
#include <memory>
#include <string>

#include "app/view/commands.h"
#include "app/view/displaystate.h"
#include "capture/capturehooks.h"
#include "capture/capturesequence.h"
#include "capture/capturesettings.h"
#include "capture/demosaic.h"
#include "capture/driftsettings.h"
#include "capture/longexposuresettings.h"
#include "capture/workingimage.h"
#include "host/host.h"
#include "sources/framesource.h"

namespace nj::app {

enum class ViewKey { escape, altX, ctrlZ, altBackspace };

class CNightjarView : public host::TimerListener, private capture::CaptureHooks {
  public:
    explicit CNightjarView(host::Host& host);
    ~CNightjarView() override;
    CNightjarView(const CNightjarView&) = delete;
    CNightjarView& operator=(const CNightjarView&) = delete;

    CommandState commandState(CommandId id) const;
    void runCommand(CommandId id);

    void onTimer(int id) override;
    void onKey(ViewKey key);

    // Takes over a frame source and connects it; false (source dropped) on failure.
    bool connectSource(std::unique_ptr<sources::FrameSource> source, int index = 0);
    void disconnectSource();
    sources::FrameSource* connectedSource() const;

    host::Host& host() { return host_; }

    capture::WorkingImage image;
    capture::CaptureSettings captureSettings;
    capture::LongExposureSettings longExposure;
    capture::DriftSettings drift;
    capture::ColourMatrix rawMatrix{};
    capture::CaptureSequence capture;
    DisplayState display;
    std::string lastFileText;

  private:
    // Capture hooks.
    sources::FrameSource* frameSource() override { return connectedSource(); }
    void layoutWindow() override;
    void saveImage(const std::string& path) override;
    void showImage(int redrawHint, bool autoContrast) override;
    void showCaptionOnly() override;
    void setCaption(const std::string& text) override;

    // Command handlers.
    void loadFitsCommand();
    void saveFitsCommand();
    void save16Command();
    void fitsHeaderCommand();

    host::Host& host_;
    std::unique_ptr<sources::FrameSource> source_;
};

}  // namespace nj::app
