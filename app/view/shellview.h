#pragma once
// What the window draws, read from the view: the image, its picture and
// caption, the title, the overlays and the window's own settings. Nothing
// changes through it; the window acts through the view's commands and keys.
#include <string>

#include "app/settings/windowsettings.h"
#include "app/view/displaystate.h"
#include "calibration/starmarkers.h"
#include "guiding/autoguider.h"
#include "guiding/guidecursor.h"
#include "imagefiles/workingimage.h"
#include "sources/framesource.h"
#include "stacking/alignmentsettings.h"

namespace nj::app {

class CNightjarView;

class ShellView {
  public:
    explicit ShellView(const CNightjarView& view) : view_(view) {}

    const imagefiles::WorkingImage& image() const;
    // The picture of the image as last rendered.
    const DisplayPicture& picture() const;
    // The text under the image.
    const std::string& imageCaption() const;
    // The program's title, put back after every drawing.
    const std::string& titleText() const;
    // A running capture or the AVI countdown counts in the title meanwhile.
    bool titleCounting() const;
    bool captureRunning() const;
    bool scriptRunning() const;
    // What a left click on the image means now (host::InteractionMode).
    int interactionMode() const;
    // The capture writes no files (shown under the image).
    bool imageSavingDisabled() const;
    const calibration::StarMarkers& starMarkers() const;
    // The registration cursor: its type, radius and correlation box.
    const stacking::AlignmentSettings& alignment() const;
    const guiding::GuideCursor& guideCursor() const;
    const guiding::GuideState& guiding() const;
    const settings::WindowSettings& window() const;
    // Null when no source is connected.
    const sources::FrameSource* connectedSource() const;

  private:
    const CNightjarView& view_;
};

}  // namespace nj::app
