/*
 * Translates the camera library's plain records into the program's own types. artemisControls asks
 * for each control id in turn and turns its floating-point range into whole numbers that stay
 * usable after rounding. artemisCards turns the values flagged as present in an image's record
 * into FITS cards.
 */
#include "sources/artemiscontrols.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nj::sources {

std::vector<DeviceControl> artemisControls(ArtemisLibrary& library) {
    std::vector<DeviceControl> controls;
    for (int id = 1; id <= artemisControlCount; ++id) {
        ArtemisControlRecord record{};
        // An id the library does not answer for is skipped, so the list can have gaps; control.id,
        // not the position, identifies a control.
        if (!library.getControl(id, record)) continue;
        DeviceControl control;
        control.id = static_cast<std::uint32_t>(id);
        // The name may fill its array without a terminating zero, so its length is bounded by the
        // array.
        control.name.assign(record.name, strnlen(record.name, sizeof record.name));
        control.type = record.onOff ? ControlType::boolean : ControlType::integer;
        control.minimum = std::llround(record.minimum);
        // Keeps the range from turning upside down: a maximum below the minimum becomes the
        // minimum.
        control.maximum = std::max<std::int64_t>(control.minimum, std::llround(record.maximum));
        // A fractional step such as 0.1 rounds to 0 and is raised to 1, so stepping still moves
        // the value.
        control.step = std::max<std::int64_t>(1, std::llround(record.step));
        control.value = std::llround(record.value);
        control.defaultValue = control.value;
        control.readOnly = record.readOnly != 0;
        controls.push_back(control);
    }
    return controls;
}

std::vector<imagefiles::CameraCard> artemisCards(const ArtemisImageCardsRecord& cards) {
    std::vector<imagefiles::CameraCard> out;
    // Number cards carry an empty text and false; INSTRUME below carries its text with true and a
    // 0 in place of the number.
    const auto number = [&out](const char* keyword, double value, const char* comment) {
        out.push_back({keyword, value, {}, false, comment});
    };
    if (cards.hasTemperature) number("CCD-TEMP", cards.temperature, "CCD temperature (C)");
    if (cards.hasSetPoint) number("SET-TEMP", cards.setPoint, "cooler set-point (C)");
    if (cards.hasGain) number("GAIN", cards.gain, "camera gain");
    if (cards.hasOffset) number("OFFSET", cards.offset, "camera offset");
    if (cards.hasBinning) {
        number("XBINNING", cards.xBinning, "binning in x");
        number("YBINNING", cards.yBinning, "binning in y");
    }
    if (cards.hasPixelSize) {
        number("XPIXSZ", cards.pixelWidth, "pixel width in microns, binned");
        number("YPIXSZ", cards.pixelHeight, "pixel height in microns, binned");
    }
    const std::string device(cards.device, strnlen(cards.device, sizeof cards.device));
    if (!device.empty()) out.push_back({"INSTRUME", 0, device, true, "camera"});
    return out;
}

}  // namespace nj::sources
