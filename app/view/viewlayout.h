#pragma once
// Where the parts of the view go: the picture at the right of the live video
// area, the dividing lines, the caption or prompt under the image and the
// notices. Pure numbers; the window only paints them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/view/viewgeometry.h"
#include "common/capturesettings.h"

namespace nj::app {

inline constexpr std::uint32_t dividerColour = 0xFFFF0000;  // red
inline constexpr std::uint32_t captionColour = 0xFFC00000;  // dark red
inline constexpr std::uint32_t promptColour = 0xFFFFFF00;   // yellow
inline constexpr const char* savingDisabledText = "**Image saving is disabled**";
// The width the "Input window" line needs left of the picture.
inline constexpr int inputWindowTextRoom = 220;

struct ViewText {
    int x = 0;
    int y = 0;
    std::string text;
    std::uint32_t colour = captionColour;  // 0xFFRRGGBB
    bool transparent = false;              // drawn without a background (the prompts)
    bool operator==(const ViewText&) const = default;
};

struct ViewLayoutInput {
    int clientWidth = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    // The size of the picture on the screen when zoomed or cut by the view
    // (see imageviewport.h); below 0: the image's own size.
    int shownWidth = -1;
    int shownHeight = -1;
    int interactionMode = 0;
    std::string imageCaption;
    bool twainSource = false;          // no live video, so no "Input window" text
    bool imageSavingDisabled = false;  // see imageSavingDisabled()
    bool starMarkersShown = false;     // a line under the caption says how to clear them
};

struct ViewLayout {
    ViewRect background;                 // the area filled black before a drawing
    ViewRect picture;                    // where the rendered image is copied
    std::vector<ViewLine> dividers;      // red, only when the client is wider than two images
    std::optional<ViewRect> promptBand;  // filled black under the image before the prompt
    std::vector<ViewText> texts;
};

ViewLayout layoutView(const ViewLayoutInput& input);

// The prompt drawn under the image in an interaction mode; empty when the
// mode has none.
std::string_view interactionPrompt(int interactionMode);

// FITS saving, AVI saving and both auto-add options are off.
bool imageSavingDisabled(const common::CaptureSettings& settings);

// The drawing order: the area is filled black first unless an interaction
// prompt is up or a capture image (97) or caption-only (98) drawing is under
// way, and again when the levels are stale (except with 97); the picture is
// copied except for caption-only drawings.
bool fillsBackground(int interactionMode, int updateHint);
bool fillsBackgroundForStaleLevels(bool levelsValid, int updateHint);
bool copiesPicture(int updateHint);

}  // namespace nj::app
