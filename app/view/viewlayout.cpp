/*
 * Works out, from sizes and flags alone, where the picture, dividing lines, prompt band and texts
 * go, and which drawing steps an update hint calls for. layoutView fills a fresh ViewLayout and
 * takes its prompt text from interactionPrompt; the other functions are independent tests of their
 * arguments. No state is kept, so the calls may come in any order.
 */
#include "app/view/viewlayout.h"

#include "calibration/starmarkers.h"
#include "common/textformat.h"
#include "host/window.h"

namespace nj::app {

std::string_view interactionPrompt(int interactionMode) {
    switch (interactionMode) {
        case 2:
            return "Click reference star or [skip]";
        case 3:
            return "Define guiding region";
        case 4:
            return "Define alignment region";
        case 5:
            return "Include image (F8) or [skip](F9)";
        case 6:
            return "Click to position guide cursor";
        case 7:
            return "Move mouse <-> to rotate guide cursor";
        case 8:
            return "Move mouse <-> to scale guide cursor";
        case 9:
            return "Click'n'drag to expand cursor";
        default:
            return {};
    }
}

bool imageSavingDisabled(const common::CaptureSettings& settings) {
    return !settings.saveFits && !settings.saveAvi && !settings.autoAddAligned &&
           !settings.autoAddFixed;
}

ViewLayout layoutView(const ViewLayoutInput& input) {
    const int w = input.shownWidth >= 0 ? input.shownWidth : input.imageWidth;
    const int h = input.shownHeight >= 0 ? input.shownHeight : input.imageHeight;
    // The picture is right-aligned: a client 1302 wide with a picture 640 wide puts it at x 662.
    // The value is negative when the picture is wider than the client.
    const int left = input.clientWidth - w;
    ViewLayout layout;
    layout.background = {0, 0, 2 * w + 22, h + 120};
    layout.picture = {left, 0, w, h};
    // Only a strictly wider client leaves a gap between the two image areas. With 1302 and 640 the
    // lines stand at x 641 and 661, on either side of that gap.
    if (input.clientWidth > 2 * w) {
        layout.dividers.push_back({w + 1, 0, w + 1, h - 1});
        layout.dividers.push_back({left - 1, h - 1, left - 1, 0});
    }
    const int mode = input.interactionMode;
    // Modes 2 to 5 also have prompts but get no band. The prompt starts 6 below the picture,
    // inside the band's 40.
    if (mode >= 6 && mode <= 9) layout.promptBand = ViewRect{left, h, w, 40};
    if (mode == 0 || mode == 1) {
        layout.texts.push_back({left + 6, h + 6, input.imageCaption, captionColour, false});
    } else if (const std::string_view prompt = interactionPrompt(mode); !prompt.empty()) {
        layout.texts.push_back({left + 6, h + 6, std::string(prompt), promptColour, true});
    }
    if (input.starMarkersShown)
        layout.texts.push_back(
            {left + 6, h + 26, calibration::clearStarsText, promptColour, false});
    // A zoomed picture that covers the live video covers its label too.
    const bool videoCovered = input.shownWidth >= 0 && left < inputWindowTextRoom;
    if (!input.twainSource && !videoCovered)
        layout.texts.push_back(
            {6, h + 6, common::format("Input window (%d,%d)", input.imageWidth, input.imageHeight), captionColour, false});
    if (input.imageSavingDisabled)
        layout.texts.push_back({left + 6, 6, savingDisabledText, captionColour, false});
    return layout;
}

bool fillsBackground(int interactionMode, int updateHint) {
    return interactionMode < 2 && updateHint != host::redrawCaptureImage &&
           updateHint != host::redrawCaptionOnly;
}

// Capture drawings are exempt even with stale levels; caption-only drawings are not, unlike in
// fillsBackground.
bool fillsBackgroundForStaleLevels(bool levelsValid, int updateHint) {
    return !levelsValid && updateHint != host::redrawCaptureImage;
}

bool copiesPicture(int updateHint) {
    return updateHint != host::redrawCaptionOnly;
}

}  // namespace nj::app
