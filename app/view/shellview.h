#pragma once
// What the window draws, read from the view: the image, its picture and
// caption, the title, the overlays and the window's own settings. Nothing
// changes through it; the window acts through the view's commands and keys.
#include <functional>
#include <string>

#include "app/settings/windowsettings.h"
#include "app/view/displaystate.h"
#include "calibration/starmarkers.h"
#include "capture/avicapturecommand.h"
#include "capture/capturesequence.h"
#include "common/capturesettings.h"
#include "guiding/autoguider.h"
#include "guiding/guidecursor.h"
#include "imagefiles/workingimage.h"
#include "scripting/scriptrunner.h"
#include "sources/framesource.h"
#include "stacking/alignmentsettings.h"

namespace nj::app {

// The view's records the window reads; each outlives the shell view.
struct ShellViewParts {
    const imagefiles::WorkingImage& image;
    const DisplayState& display;
    const capture::CaptureSequence& capture;
    const capture::AviRecordingCommand& aviCommand;
    const scripting::ScriptRunner& script;
    const stacking::PointerState& pointer;
    const common::CaptureSettings& captureSettings;
    const calibration::StarMarkers& starMarkers;
    const stacking::AlignmentSettings& alignment;
    const guiding::GuideCursor& guideCursor;
    const guiding::Autoguider& autoguider;
    const settings::WindowSettings& window;
    // Null when no source is connected.
    std::function<const sources::FrameSource*()> connectedSource;
};

class ShellView {
  public:
    explicit ShellView(ShellViewParts parts) : p_(std::move(parts)) {}

    const imagefiles::WorkingImage& image() const { return p_.image; }
    // The picture of the image as last rendered.
    const DisplayPicture& picture() const { return p_.display.picture; }
    // The text under the image.
    const std::string& imageCaption() const { return p_.display.imageCaption; }
    // The program's title, put back after every drawing.
    const std::string& titleText() const { return p_.display.titleText; }
    // A running capture or the AVI countdown counts in the title meanwhile.
    bool titleCounting() const { return captureRunning() || p_.aviCommand.aviCountdownActive; }
    bool captureRunning() const { return p_.capture.running(); }
    bool scriptRunning() const { return p_.script.running(); }
    // What a left click on the image means now (host::InteractionMode).
    int interactionMode() const { return p_.pointer.interactionMode; }
    // The capture writes no files (shown under the image).
    bool imageSavingDisabled() const;
    const calibration::StarMarkers& starMarkers() const { return p_.starMarkers; }
    // The registration cursor: its type, radius and correlation box.
    const stacking::AlignmentSettings& alignment() const { return p_.alignment; }
    const guiding::GuideCursor& guideCursor() const { return p_.guideCursor; }
    const guiding::GuideState& guiding() const { return p_.autoguider.state; }
    const settings::WindowSettings& window() const { return p_.window; }
    const sources::FrameSource* connectedSource() const { return p_.connectedSource(); }

  private:
    ShellViewParts p_;
};

}  // namespace nj::app
