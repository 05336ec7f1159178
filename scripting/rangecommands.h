#pragma once
// The script commands over a numbered series of FITS files named by its
// first and last member ("m42_001.fit;m42_010.fit"): one report over the
// whole series, or the series aligned on a clicked feature and summed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/scriptcontext.h"
#include "stacking/alignmentsettings.h"

namespace nj::scripting {

// The parts shared by the members: root + three-digit index + "." + extension.
struct SeriesRange {
    std::string root;
    int first = 0;
    int last = 0;
    std::string extension;
};

enum class RangeUser { analyse, process };

// The range text checked in order; nullopt with the refusal's message when refused.
struct RangeCheck {
    std::optional<SeriesRange> range;
    std::string refusal;
};
RangeCheck checkRange(std::string_view text, bool colourImages, RangeUser user);

// "%s%03d.%s": the member's name, which heads its report entry.
std::string memberName(const SeriesRange& range, int index);
// The name handed to the loader: the "(red)" file of a colour set.
std::string memberLoadName(const SeriesRange& range, int index, bool colourImages);
// "%s%03d_%03d_analysis.txt" (mode 0) or "..._stars.txt".
std::string rangeReportName(const SeriesRange& range, int mode);

// Mode 0: the percentile table of every member; 1..999 that many stars of
// the whole image; 1001..1999 mode - 1000 stars inside the star window.
void analyseRange(ScriptContext& c, std::string_view text, int mode);
// Aligns every member on the feature clicked in the middle member and sums
// them into the image. Escape (stopRequested) during the click ends it.
void processRange(ScriptContext& c, std::string_view text, const bool& stopRequested);

struct PixelShift {
    int dx = 0;
    int dy = 0;
};
// The whole-pixel shift within +-searchX, +-searchY at which the area of
// +-corrHalfWidth x +-corrHalfHeight around (rx, ry) of image matches the
// reference best (least sum of squared differences over pixels inside the
// image; ties keep the first shift tried, dy outer, dx inner).
PixelShift bestShift(const std::vector<std::int32_t>& image,
                     const std::vector<std::int32_t>& reference, int width, int height, int rx,
                     int ry, const stacking::AlignmentSettings& settings);
// sum(x, y) += plane(x + dx, y + dy) where that source lies inside the image.
void addShifted(const std::vector<std::int32_t>& plane, std::vector<std::int64_t>& sum, int width,
                int height, PixelShift shift);

inline constexpr int rangeClickLimitMs = 10 * 60 * 1000;

}  // namespace nj::scripting
