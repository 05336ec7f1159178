/*
 * Turns GStreamer caps text into a flat list of concrete raw video formats and lets one be picked
 * through menus for size, pixel format and rate. streamFormatsOf() tries ranges against a table of
 * usual values, adds values named outright and lists the combinations. StreamFormatChoice splits
 * that list into its distinct sizes, pixel formats and rates; set() changes one part of the
 * selection and uses nearest() to land on a format the list really holds. StreamFormat::caps()
 * goes the other way, from a format back to caps text.
 */
#include "sources/gststreamformats.h"

#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include "common/textformat.h"
#include "sources/wdmdevices.h"

namespace nj::sources {

namespace {

// Offered where a device takes any size or rate within a range.
constexpr std::array<std::pair<int, int>, 12> usualSizes{{{160, 120},
                                                          {176, 144},
                                                          {320, 240},
                                                          {352, 288},
                                                          {640, 480},
                                                          {720, 576},
                                                          {800, 600},
                                                          {1024, 768},
                                                          {1280, 720},
                                                          {1280, 960},
                                                          {1280, 1024},
                                                          {1392, 1040}}};
// The order carries through to the format list, whose first entry is the selection when no current
// format is known. For a range of 1 to 30 a second, 60 is refused and 30 comes first.
constexpr std::array<int, 7> usualRates{60, 30, 25, 15, 10, 5, 1};

// The values a field names outright: itself, or the members of its list.
template <class Take>
void namedValues(const GValue* field, Take take) {
    // A missing field yields nothing. A range is passed on as it is, so take must check the type
    // of the value before reading it.
    if (!field) return;
    if (GST_VALUE_HOLDS_LIST(field)) {
        for (guint i = 0; i < gst_value_list_get_size(field); ++i)
            take(gst_value_list_get_value(field, i));
    } else {
        take(field);
    }
}

// A single value is within a field when the two have something in common.
bool allows(const GValue* field, const GValue& value) {
    // With a null destination the intersection is only tested, not stored. A missing field allows
    // nothing.
    return field && gst_value_intersect(nullptr, &value, field);
}

std::vector<std::pair<int, int>> sizesOf(const GstStructure* s) {
    const GValue* widths = gst_structure_get_value(s, "width");
    const GValue* heights = gst_structure_get_value(s, "height");
    std::vector<int> ws;
    std::vector<int> hs;
    namedValues(widths, [&](const GValue* v) {
        if (G_VALUE_HOLDS_INT(v)) ws.push_back(g_value_get_int(v));
    });
    namedValues(heights, [&](const GValue* v) {
        if (G_VALUE_HOLDS_INT(v)) hs.push_back(g_value_get_int(v));
    });
    // Usual sizes and the named widths paired with the named heights are only candidates; the loop
    // below tests both sides against the caps. For a fixed 1920 by 1080 the usual sizes drop out
    // and the named pair remains.
    std::vector<std::pair<int, int>> candidates(usualSizes.begin(), usualSizes.end());
    for (int w : ws)
        for (int h : hs) candidates.emplace_back(w, h);
    std::vector<std::pair<int, int>> sizes;
    GValue w = G_VALUE_INIT;
    GValue h = G_VALUE_INIT;
    g_value_init(&w, G_TYPE_INT);
    g_value_init(&h, G_TYPE_INT);
    for (const auto& [width, height] : candidates) {
        g_value_set_int(&w, width);
        g_value_set_int(&h, height);
        // The search keeps a size that is both usual and named, such as 640 by 480, from being
        // listed twice.
        if (width > 0 && height > 0 && allows(widths, w) && allows(heights, h) &&
            std::find(sizes.begin(), sizes.end(), std::make_pair(width, height)) == sizes.end())
            sizes.emplace_back(width, height);
    }
    g_value_unset(&w);
    g_value_unset(&h);
    return sizes;
}

// Rates as fractions; {0, 0} alone when the caps do not say (or say "variable").
std::vector<std::pair<int, int>> ratesOf(const GstStructure* s) {
    const GValue* field = gst_structure_get_value(s, "framerate");
    if (!field) return {{0, 0}};
    std::vector<std::pair<int, int>> candidates;
    // As with sizes, usual rates are tried before the named ones, and a range field contributes no
    // named rate of its own.
    for (int r : usualRates) candidates.emplace_back(r, 1);
    namedValues(field, [&](const GValue* v) {
        if (GST_VALUE_HOLDS_FRACTION(v))
            candidates.emplace_back(gst_value_get_fraction_numerator(v),
                                    gst_value_get_fraction_denominator(v));
    });
    std::vector<std::pair<int, int>> rates;
    GValue rate = G_VALUE_INIT;
    g_value_init(&rate, GST_TYPE_FRACTION);
    for (const std::pair<int, int>& candidate : candidates) {
        // Named, not bound: a lambda may not capture a structured binding
        // in every compiler we build with.
        const int n = candidate.first;
        const int d = candidate.second;
        // A variable rate is written as 0/1 and is not a rate that can be asked for.
        if (n <= 0 || d <= 0) continue;
        gst_value_set_fraction(&rate, n, d);
        // Fractions are compared by cross-multiplying, which needs no rounding: 30/1 and 60/2
        // match because 30 times 2 equals 60 times 1. The products are 64-bit so that large terms
        // do not overflow.
        const bool known = std::any_of(rates.begin(), rates.end(), [&](const auto& r) {
            return static_cast<std::int64_t>(r.first) * d ==
                   static_cast<std::int64_t>(n) * r.second;
        });
        if (!known && allows(field, rate)) rates.emplace_back(n, d);
    }
    g_value_unset(&rate);
    // Keeps the format usable when no rate fits: an empty list would remove its sizes from the
    // product in streamFormatsOf().
    if (rates.empty()) rates.emplace_back(0, 0);
    return rates;
}

// The converter and sink read ordinary memory, so formats offered only in device memory, such as
// DMABuf, are passed over. Caps without features mean system memory.
bool inSystemMemory(GstCaps* caps, guint i) {
    GstCapsFeatures* features = gst_caps_get_features(caps, i);
    return !features ||
           gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
}

// An unknown rate counts as 0 and therefore sorts behind the known ones.
double rateOf(const StreamFormat& f) {
    return f.rateDenominator > 0 ? static_cast<double>(f.rateNumerator) / f.rateDenominator : 0.0;
}

// A value that is not in the list gives 0, the same as the first entry, so the menu still has a
// valid position.
template <class T>
std::int64_t indexIn(const std::vector<T>& list, const T& value) {
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? 0 : found - list.begin();
}

// Item values are positions in labels, and those are what set() takes back. The labels must not be
// empty, or the maximum would be -1; controls() makes sure of that by returning early.
DeviceControl menuOf(std::uint32_t id, std::string name, const std::vector<std::string>& labels,
                     std::int64_t value) {
    DeviceControl control;
    control.id = id;
    control.name = std::move(name);
    control.type = ControlType::menu;
    control.maximum = static_cast<std::int64_t>(labels.size()) - 1;
    control.value = value;
    control.defaultValue = value;
    for (std::size_t i = 0; i < labels.size(); ++i)
        control.menuItems.push_back({static_cast<std::int64_t>(i), labels[i]});
    return control;
}

}  // namespace

std::string StreamFormat::caps() const {
    std::string text = "video/x-raw,format=" + pixelFormat + ",width=" + std::to_string(width) +
                       ",height=" + std::to_string(height);
    // An unknown rate is left out, which leaves the device free to choose. A known one gives, for
    // example, video/x-raw,format=YUY2,width=640,height=480,framerate=30/1.
    if (rateNumerator > 0 && rateDenominator > 0)
        text +=
            ",framerate=" + std::to_string(rateNumerator) + "/" + std::to_string(rateDenominator);
    return text;
}

std::string StreamFormat::sizeLabel() const {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string StreamFormat::rateLabel() const {
    if (rateNumerator <= 0 || rateDenominator <= 0) return "Any";
    // Whole rates are printed without decimals, so 50/2 reads 25 fps; others get four significant
    // digits, so 30000/1001 reads 29.97 fps.
    if (rateNumerator % rateDenominator == 0)
        return std::to_string(rateNumerator / rateDenominator) + " fps";
    return common::format("%.4g", rateOf(*this)) + " fps";
}

std::vector<StreamFormat> streamFormatsOf(const std::string& text) {
    std::vector<StreamFormat> formats;
    if (text.empty() || !initGstreamer()) return formats;
    GstCaps* caps = gst_caps_from_string(text.c_str());
    if (!caps) return formats;
    // Caps often hold overlapping structures. The set only detects repeats; the list keeps the
    // order in which the device named its formats.
    std::set<std::tuple<std::string, int, int, int, int>> seen;
    // Caps that allow anything name no concrete format, so they give an empty list.
    for (guint i = 0; !gst_caps_is_any(caps) && i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        if (!gst_structure_has_name(s, "video/x-raw") || !inSystemMemory(caps, i)) continue;
        std::vector<std::string> pixelFormats;
        // A structure without a format field yields no pixel format and so adds nothing to the
        // list.
        namedValues(gst_structure_get_value(s, "format"), [&](const GValue* v) {
            if (G_VALUE_HOLDS_STRING(v)) pixelFormats.emplace_back(g_value_get_string(v));
        });
        const auto sizes = sizesOf(s);
        const auto rates = ratesOf(s);
        for (const std::string& pixelFormat : pixelFormats)
            for (const auto& [w, h] : sizes)
                for (const auto& [n, d] : rates)
                    if (seen.emplace(pixelFormat, w, h, n, d).second)
                        formats.push_back({pixelFormat, w, h, n, d});
    }
    gst_caps_unref(caps);
    return formats;
}

StreamFormatChoice::StreamFormatChoice(std::vector<StreamFormat> formats,
                                       const StreamFormat& current)
    : formats_(std::move(formats)) {
    // Entries in sizes_ and rates_ fill in only their own part and leave the rest blank.
    // controls() builds its search keys with the same blanks; change one and the other must
    // follow.
    for (const StreamFormat& f : formats_) {
        if (std::none_of(sizes_.begin(), sizes_.end(),
                         [&](const auto& s) { return s.sameSize(f); }))
            sizes_.push_back({std::string(), f.width, f.height, 0, 0});
        if (std::find(pixelFormats_.begin(), pixelFormats_.end(), f.pixelFormat) ==
            pixelFormats_.end())
            pixelFormats_.push_back(f.pixelFormat);
        const StreamFormat rate{std::string(), 0, 0, f.rateNumerator, f.rateDenominator};
        if (std::find(rates_.begin(), rates_.end(), rate) == rates_.end()) rates_.push_back(rate);
    }
    // Largest area first: 1392 x 1040 (1447680 pixels) stands before 1280 x 1024 (1310720). The
    // stable sort leaves sizes of equal area in the device's order.
    std::stable_sort(sizes_.begin(), sizes_.end(), [](const auto& a, const auto& b) {
        return static_cast<std::int64_t>(a.width) * a.height >
               static_cast<std::int64_t>(b.width) * b.height;
    });
    std::stable_sort(rates_.begin(), rates_.end(),
                     [](const auto& a, const auto& b) { return rateOf(a) > rateOf(b); });
    // A current format that is not in the list is replaced by its closest match. With no formats
    // the selection stays empty.
    if (!formats_.empty()) selected_ = current.empty() ? formats_[0] : nearest(current, 0);
}

StreamFormat StreamFormatChoice::nearest(const StreamFormat& wanted, std::uint32_t chosen) const {
    const auto sameRate = [&](const StreamFormat& f) {
        return f.rateNumerator == wanted.rateNumerator &&
               f.rateDenominator == wanted.rateDenominator;
    };
    // What was just chosen counts most, then the size, the pixel format, the rate.
    const auto score = [&](const StreamFormat& f) {
        const bool size = f.sameSize(wanted);
        const bool format = f.pixelFormat == wanted.pixelFormat;
        const bool keeps = (chosen == sizeControl && size) || (chosen == formatControl && format) ||
                           (chosen == rateControl && sameRate(f));
        // The 8 outweighs the other parts together, which reach 7. Say the rate was just set to 60
        // with 640 x 480 YUY2 selected: the same format at 30 scores 4 + 2 = 6, while 320 x 240
        // YUY2 at 60 scores 8 + 2 + 1 = 11 and wins.
        return (keeps ? 8 : 0) + (size ? 4 : 0) + (format ? 2 : 0) + (sameRate(f) ? 1 : 0);
    };
    const StreamFormat* best = nullptr;
    int bestScore = -1;
    for (const StreamFormat& f : formats_) {
        const int value = score(f);
        // Only a higher score replaces the best, so the earlier format wins a tie. Starting from
        // -1 lets even a score of 0 be taken, so a list with entries never returns the empty
        // format.
        if (value > bestScore) {
            best = &f;
            bestScore = value;
        }
    }
    return best ? *best : StreamFormat{};
}

std::vector<DeviceControl> StreamFormatChoice::controls() const {
    if (formats_.empty()) return {};
    std::vector<std::string> sizeLabels;
    for (const StreamFormat& s : sizes_) sizeLabels.push_back(s.sizeLabel());
    std::vector<std::string> rateLabels;
    for (const StreamFormat& r : rates_) rateLabels.push_back(r.rateLabel());
    const StreamFormat rate{std::string(), 0, 0, selected_.rateNumerator,
                            selected_.rateDenominator};
    const StreamFormat size{std::string(), selected_.width, selected_.height, 0, 0};
    return {menuOf(sizeControl, "Frame size", sizeLabels, indexIn(sizes_, size)),
            menuOf(formatControl, "Pixel format", pixelFormats_,
                   indexIn(pixelFormats_, selected_.pixelFormat)),
            menuOf(rateControl, "Frame rate", rateLabels, indexIn(rates_, rate))};
}

bool StreamFormatChoice::set(std::uint32_t id, std::int64_t index) {
    // Tested before the cast, which would turn a negative index into a huge one.
    if (index < 0) return false;
    const auto i = static_cast<std::size_t>(index);
    StreamFormat wanted = selected_;
    if (id == sizeControl && i < sizes_.size()) {
        wanted.width = sizes_[i].width;
        wanted.height = sizes_[i].height;
    } else if (id == formatControl && i < pixelFormats_.size()) {
        wanted.pixelFormat = pixelFormats_[i];
    } else if (id == rateControl && i < rates_.size()) {
        wanted.rateNumerator = rates_[i].rateNumerator;
        wanted.rateDenominator = rates_[i].rateDenominator;
    } else {
        return false;
    }
    // The combination asked for may not exist, so the other two parts can change as well. The part
    // just chosen survives, because its menu was built from formats in the list. After a true
    // result the menus should be read again through controls().
    selected_ = nearest(wanted, id);
    return true;
}

// Both functions hold this pointer, so the choice must stay alive and at the same address for as
// long as the returned access is used.
DeviceControlAccess StreamFormatChoice::access() {
    return {[this] { return controls(); },
            [this](std::uint32_t id, std::int64_t value) { return set(id, value); }};
}

}  // namespace nj::sources
