#include "app/view/shellview.h"

#include "app/view/nightjarview.h"
#include "app/view/viewlayout.h"

namespace nj::app {

const imagefiles::WorkingImage& ShellView::image() const {
    return view_.image;
}

const DisplayPicture& ShellView::picture() const {
    return view_.display.picture;
}

const std::string& ShellView::imageCaption() const {
    return view_.display.imageCaption;
}

const std::string& ShellView::titleText() const {
    return view_.display.titleText;
}

bool ShellView::titleCounting() const {
    return view_.capture.running() || view_.aviCommand.aviCountdownActive;
}

bool ShellView::captureRunning() const {
    return view_.capture.running();
}

bool ShellView::scriptRunning() const {
    return view_.script.running();
}

int ShellView::interactionMode() const {
    return view_.pointer.interactionMode;
}

bool ShellView::imageSavingDisabled() const {
    return app::imageSavingDisabled(view_.captureSettings);
}

const calibration::StarMarkers& ShellView::starMarkers() const {
    return view_.starMarkers;
}

const stacking::AlignmentSettings& ShellView::alignment() const {
    return view_.alignment;
}

const guiding::GuideCursor& ShellView::guideCursor() const {
    return view_.guideCursor;
}

const guiding::GuideState& ShellView::guiding() const {
    return view_.autoguider.state;
}

const settings::WindowSettings& ShellView::window() const {
    return view_.window;
}

const sources::FrameSource* ShellView::connectedSource() const {
    return view_.connectedSource();
}

}  // namespace nj::app
