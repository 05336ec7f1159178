/*
 * Works through a numbered series of image files, either writing a histogram or star report entry
 * for each loaded member or aligning and summing the members into one image. Both commands check
 * the pair of names with checkRange and then load members one after another into the shared
 * context image, where each load replaces the picture before it. Summing takes the middle member
 * as reference, finds each member's shift around a chosen point with bestShift and collects the
 * shifted pixels with addShifted. Only after the last member are the sums written back to the
 * context image.
 */
#include "scripting/rangecommands.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "calibration/darkframe.h"
#include "calibration/flatfield.h"
#include "calibration/histogramreport.h"
#include "calibration/starfinder.h"
#include "common/textformat.h"

namespace nj::scripting {

namespace {

constexpr const char* standardFormatText =
    "The range command is not followed by a pair of filenames in the standard format.\nCommand "
    "ignored";

// The root keeps the folder and everything before the three digits, so "night/m42_007.fit" becomes
// "night/m42_", 7 and "fit". Joined again by memberName, the parts give the same file name.
struct NameParts {
    std::string root;
    int index = 0;
    std::string extension;
};

// Removes every occurrence of each tag, so "m42_000(red).fit" and "m42_000.fit" lead to the same
// series.
std::string withoutColourTags(std::string name) {
    for (const char* tag : {"(red)", "(grn)", "(blu)"}) {
        const std::string_view text(tag);
        for (std::size_t at = name.find(text); at != std::string::npos; at = name.find(text))
            name.erase(at, text.size());
    }
    return name;
}

// Cut at the first dot of the file name (a folder may hold dots, as in
// night.2027-01-02/m42_000.fit); the three characters before it must be digits.
std::optional<NameParts> cut(const std::string& name) {
    // Without a slash the search for the dot starts at the beginning of the name.
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    // The test for dot < 3 keeps the unsigned dot - 3 from wrapping round to a huge position.
    if (dot == std::string::npos || dot < 3) return std::nullopt;
    const std::string digits = name.substr(dot - 3, 3);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char ch) { return std::isdigit(ch) != 0; }))
        return std::nullopt;
    return NameParts{name.substr(0, dot - 3), std::stoi(digits), name.substr(dot + 1)};
}

// Loads member i under its plain name; false (skipped) when it did not load.
bool loadMember(ScriptContext& c, const SeriesRange& range, int index) {
    // Set before the load, because the skip message below and the callers' reports use it. For
    // colour images it holds the name without "(red)", although the file loaded has the tag.
    c.lastFileText = memberName(range, index);
    if (c.ops.loadFitsImage(memberLoadName(range, index, c.image.colourImages))) return true;
    c.host.statusLog("Range member skipped: " + c.lastFileText);
    return false;
}

// The click on the middle member; without anyone to click (a run without
// a display, or the time limit) the area is centred on the brightest pixel.
std::optional<std::pair<int, int>> referencePoint(ScriptContext& c, const bool& stopRequested) {
    // A press wins over a stop that came during the wait. stopRequested is a reference, so the
    // test after the wait sees its current value.
    const host::PointerEvent click =
        c.host.waitForClick(host::modeAlignmentRegion, rangeClickLimitMs);
    if (click.answer == host::PointerAnswer::press) return std::make_pair(click.x, click.y);
    if (stopRequested) return std::nullopt;
    const std::vector<std::int32_t>& plane = c.image.planeRed;
    // Among equally bright pixels the first in row order is taken; end() comes back only for an
    // empty plane.
    const auto brightest = std::max_element(plane.begin(), plane.end());
    if (brightest == plane.end()) return std::nullopt;
    // Pixels are stored row by row: in a 640-wide image, position 1290 is x = 10, y = 2.
    const int at = static_cast<int>(brightest - plane.begin());
    const int x = at % c.image.imageWidth;
    const int y = at / c.image.imageWidth;
    c.host.statusLog(common::format("Alignment area centred on the brightest pixel (%d,%d)", x, y));
    return std::make_pair(x, y);
}

}  // namespace

// Returns either the range or the refusal text for the caller to show; nothing is loaded or
// reported here. The user argument changes only the wording for a missing semicolon.
RangeCheck checkRange(std::string_view text, bool colourImages, RangeUser user) {
    const std::size_t split = text.find(';');
    if (split == std::string_view::npos) {
        return {std::nullopt,
                user == RangeUser::analyse
                    ? "The range command is not followed a pair of filenames in the standard "
                      "format.\nCommand ignored"
                    : "The process command is not followed a pair of filenames in the standard "
                      "format.\nCommand ignored"};
    }
    std::string firstName(text.substr(0, split));
    std::string lastName(text.substr(split + 1));
    // Lengths are compared before colour tags are removed, so both names must have a tag or
    // neither. The shortest name accepted has eight characters, such as "a000.fit".
    if (firstName.size() != lastName.size() || firstName.size() <= 7 ||
        firstName.find('.') == std::string::npos || lastName.find('.') == std::string::npos)
        return {std::nullopt, standardFormatText};
    if (colourImages) {
        firstName = withoutColourTags(firstName);
        lastName = withoutColourTags(lastName);
    }
    const std::optional<NameParts> first = cut(firstName);
    const std::optional<NameParts> last = cut(lastName);
    if (!first || !last) return {std::nullopt, standardFormatText};
    if (first->root != last->root || first->extension != last->extension)
        return {std::nullopt,
                "The range command is not followed by a pair of filenames with the same root and "
                "extension.\nCommand ignored"};
    // Equal indexes are refused too, so an accepted range spans at least two members.
    if (first->index >= last->index)
        return {std::nullopt,
                "The range command is not followed by a pair of filenames with the indexes in "
                "ascending order.\nCommand ignored"};
    return {SeriesRange{first->root, first->index, last->index, first->extension}, {}};
}

std::string memberName(const SeriesRange& range, int index) {
    return common::format("%s%03d.%s", range.root.c_str(), index, range.extension.c_str());
}

// A colour member is loaded by the name of its red file: index 7 of "m42_" gives
// "m42_007(red).fit".
std::string memberLoadName(const SeriesRange& range, int index, bool colourImages) {
    if (!colourImages) return memberName(range, index);
    return common::format("%s%03d(red).%s", range.root.c_str(), index, range.extension.c_str());
}

// Members 0 to 12 of "m42_" give "m42_000_012_analysis.txt" for mode 0 and "m42_000_012_stars.txt"
// for the others. The root holds the folder, so the report lands beside the images.
std::string rangeReportName(const SeriesRange& range, int mode) {
    return common::format(mode == 0 ? "%s%03d_%03d_analysis.txt" : "%s%03d_%03d_stars.txt",
                          range.root.c_str(), range.first, range.last);
}

// ------------------------------------------------------------- analyse ---

void analyseRange(ScriptContext& c, std::string_view text, int mode) {
    // Mode 0 writes histograms; other modes look for stars. Above 1000 the search also gets a star
    // window and 1000 is taken off, so 1005 runs as mode 5 with the window.
    const RangeCheck check = checkRange(text, c.image.colourImages, RangeUser::analyse);
    if (!check.range) {
        c.host.message(check.refusal);
        return;
    }
    const SeriesRange& range = *check.range;
    const std::string report = rangeReportName(range, mode);
    std::optional<calibration::StarWindow> window;
    // Asked for once, before the first load, so all members are searched with the same window.
    if (mode > 1000) window = c.ops.starWindow();
    bool loadedOne = false;
    bool append = false;
    for (int index = range.first; index <= range.last; ++index) {
        if (!loadMember(c, range, index)) continue;
        // A later member that is missing leaves this one's picture in place.
        loadedOne = true;
        c.ops.showChangedImage(true);
        // The first entry written creates the report anew, the others extend it.
        bool written = false;
        if (mode == 0)
            written = calibration::writeHistogram(c.image, c.lastFileText, report, append);
        else
            written = calibration::findStars(c.image, mode > 1000 ? mode - 1000 : mode, window,
                                             c.lastFileText, report, append)
                          .written;
        if (!written) {
            c.host.message("The report could not be written to " + report);
            // A report that cannot be written ends the whole run, whereas a member that does not
            // load is only skipped.
            break;
        }
        append = true;
    }
    // The image of the last member loaded stays valid whatever came after it.
    if (loadedOne) c.image.meta.imageValid = true;
}

// ------------------------------------------------------------- process ---

PixelShift bestShift(const std::vector<std::int32_t>& image,
                     const std::vector<std::int32_t>& reference, int width, int height, int rx,
                     int ry, const stacking::AlignmentSettings& s) {
    double best = 1e21;
    PixelShift shift{0, 0};
    for (int dy = -s.searchY; dy <= s.searchY; ++dy) {
        for (int dx = -s.searchX; dx <= s.searchX; ++dx) {
            double sum = 0;
            for (int m = -s.corrHalfHeight; m <= s.corrHalfHeight; ++m) {
                const int refY = ry + m;
                const int y = refY + dy;
                if (refY < 0 || refY >= height || y < 0 || y >= height) continue;
                // These limits keep both rx + n and rx + n + dx inside the row, so the inner loop
                // needs no test. With width 100, rx 5, half width 20 and dx -3, n runs from -2 to
                // 20, and the first image column read is 0.
                const int nFrom = std::max({-s.corrHalfWidth, -rx, -rx - dx});
                const int nTo = std::min({s.corrHalfWidth, width - 1 - rx, width - 1 - rx - dx});
                const std::int32_t* row = image.data() + static_cast<std::size_t>(y) * width;
                const std::int32_t* refRow =
                    reference.data() + static_cast<std::size_t>(refY) * width;
                for (int n = nFrom; n <= nTo; ++n) {
                    // Converted before subtracting, since the difference of two 32-bit pixels can
                    // overflow 32 bits.
                    const double diff =
                        static_cast<double>(row[rx + n + dx]) - static_cast<double>(refRow[rx + n]);
                    sum += diff * diff;
                }
            }
            // The strict comparison keeps the first of equal sums, which is the one with the
            // lowest dy and then the lowest dx.
            if (sum < best) {
                best = sum;
                shift = {dx, dy};
            }
        }
    }
    return shift;
}

// Adds to each sum pixel the plane pixel lying shift away from it. Places whose source falls
// outside the image get nothing from this member.
void addShifted(const std::vector<std::int32_t>& plane, std::vector<std::int64_t>& sum, int width,
                int height, PixelShift shift) {
    for (int y = 0; y < height; ++y) {
        const int sy = y + shift.dy;
        if (sy < 0 || sy >= height) continue;
        // With width 100, dx = 3 fills columns 0 to 96 from 3 to 99, and dx = -3 fills 3 to 99
        // from 0 to 96.
        for (int x = std::max(0, -shift.dx); x < std::min(width, width - shift.dx); ++x)
            sum[static_cast<std::size_t>(y) * width + x] +=
                plane[static_cast<std::size_t>(sy) * width + x + shift.dx];
    }
}

void processRange(ScriptContext& c, std::string_view text, const bool& stopRequested) {
    const RangeCheck check = checkRange(text, c.image.colourImages, RangeUser::process);
    if (!check.range) {
        c.host.message(check.refusal);
        return;
    }
    const SeriesRange& range = *check.range;
    // Rounded down: 0 to 5 takes member 2. Without this member there is no reference, so a failed
    // load ends the command before the pointer mode is touched.
    const int middle = (range.first + range.last) / 2;
    if (!loadMember(c, range, middle)) return;
    c.pointer.interactionMode = host::modeAlignmentRegion;
    c.ops.showChangedImage(true);
    const auto point = referencePoint(c, stopRequested);
    if (!point) {
        // The pointer mode was changed above and must be put back; the wait cursor is not yet
        // pushed, so there is nothing to pop.
        c.pointer.interactionMode = host::modeIdle;
        return;
    }
    c.host.pushWaitCursor();
    c.pointer.interactionMode = host::modeBusy;

    const int width = c.image.imageWidth;
    const int height = c.image.imageHeight;
    const int planes = c.image.colourImages ? 3 : 1;
    // A copy, because the loads in the loop overwrite the red plane.
    const std::vector<std::int32_t> reference = c.image.planeRed;
    // One sum per channel in 64 bits: two pixels of 2,000,000,000 already exceed the 32-bit range.
    std::vector<std::vector<std::int64_t>> sums(
        planes, std::vector<std::int64_t>(static_cast<std::size_t>(width) * height, 0));
    for (int index = range.first; index <= range.last; ++index) {
        if (!loadMember(c, range, index)) continue;
        // Every member must match the middle one pixel for pixel.
        if (c.image.imageWidth != width || c.image.imageHeight != height) {
            c.host.message(memberName(range, index) +
                           " is not the size of the middle file.\nIt is left out of the sum.");
            continue;
        }
        // Dark and flat are applied before the shift, while the pixels still lie where the
        // calibration images have them.
        if (c.calibration.darkForSaving) calibration::subtractDark(c.image, c.calibration, c.host);
        if (c.calibration.flatEnabled) calibration::applyFlat(c.image, c.calibration, c.host);
        // The shift is measured on the red plane alone and used for every channel, so the colours
        // stay aligned with each other.
        const PixelShift shift = bestShift(c.image.planeRed, reference, width, height, point->first,
                                           point->second, c.alignment);
        for (int channel = 0; channel < planes; ++channel)
            addShifted(c.image.plane(channel), sums[channel], width, height, shift);
    }
    // Sums hold at the 32-bit limit instead of wrapping.
    for (int channel = 0; channel < planes; ++channel) {
        // The last file loaded may have been left out for its size, so the planes are resized here
        // and the width and height are set again below.
        imagefiles::Plane& plane = c.image.plane(channel);
        plane.resize(sums[channel].size());
        std::transform(sums[channel].begin(), sums[channel].end(), plane.begin(),
                       [](std::int64_t value) {
                           // The clamp must work on the 64-bit value; after the cast the excess
                           // would already be lost.
                           return static_cast<std::int32_t>(
                               std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
                       });
    }
    c.image.imageWidth = width;
    c.image.imageHeight = height;
    c.image.meta.imageValid = true;
    c.ops.showChangedImage(true);
    c.pointer.interactionMode = host::modeIdle;
    c.host.popWaitCursor();
}

}  // namespace nj::scripting
