/*
 * Translates between the numbered controls of the camera interface and the named INDI vectors held
 * in a DeviceState. controlPlace finds the vector and element for a number, readControl fills a
 * control record from them, and imageCards gathers the values for an image header. Both readers
 * work on the state already received and ask the device nothing.
 */
#include "sources/artemis-indi/cameracontrols.h"

#include <cmath>
#include <cstring>

namespace {

// The order must follow ArtemisControlId, as a control is found at index id - 1: artemisCooler is
// 8 and sits at places[7]. Set-point and temperature share one element and differ in the read-only
// flag.
const ControlPlace places[artemisControlCount] = {
    {"CCD_GAIN", "GAIN", "Gain", false, false},
    {"CCD_OFFSET", "OFFSET", "Offset", false, false},
    {"CCD_BINNING", "HOR_BIN", "Binning", false, false},
    {"CCD_FRAME", "X", "Frame left", false, false},
    {"CCD_FRAME", "Y", "Frame top", false, false},
    {"CCD_FRAME", "WIDTH", "Frame width", false, false},
    {"CCD_FRAME", "HEIGHT", "Frame height", false, false},
    {"CCD_COOLER", "COOLER_ON", "Cooler", true, false},
    {"CCD_TEMPERATURE", "CCD_TEMPERATURE_VALUE", "Temperature set-point (C)", false, false},
    {"CCD_TEMPERATURE", "CCD_TEMPERATURE_VALUE", "Temperature (C)", false, true},
    {"CCD_COOLER_POWER", "CCD_COOLER_VALUE", "Cooler power (%)", false, true},
};

}  // namespace

const ControlPlace* controlPlace(int id) {
    return id >= 1 && id <= artemisControlCount ? &places[id - 1] : nullptr;
}

// An unknown id leaves out untouched; a control the device lacks returns false with the name
// already filled in.
bool readControl(const DeviceState& device, int id, double setPoint, ArtemisControlRecord& out) {
    const ControlPlace* place = controlPlace(id);
    if (!place) return false;
    std::memset(&out, 0, sizeof out);
    // The record was zeroed, so copying one byte less than the size keeps the text terminated.
    std::strncpy(out.name, place->name, sizeof out.name - 1);
    out.onOff = place->onOff;
    if (place->onOff) {
        const auto found = device.switches.find(place->vector);
        if (found == device.switches.end()) return false;
        const auto on = found->second.elements.find(place->element);
        if (on == found->second.elements.end()) return false;
        out.readOnly = found->second.permission == IP_RO;
        out.minimum = 0;
        out.maximum = 1;
        out.step = 1;
        out.value = on->second ? 1 : 0;
        return true;
    }
    const NumberVector* vector = device.numberVector(place->vector);
    if (!vector) return false;
    const auto element = vector->elements.find(place->element);
    if (element == vector->elements.end()) return false;
    const NumberElement& n = element->second;
    out.readOnly = place->readOnly || vector->permission == IP_RO;
    out.minimum = n.minimum;
    out.maximum = n.maximum;
    // A step of 0 or less is replaced by 1.
    out.step = n.step > 0 ? n.step : 1;
    out.value = n.value;
    // If -10 was asked for and the sensor is at 3.5, control 9 gives -10 and control 10 gives 3.5.
    // NaN fails the test and leaves the measured value.
    if (id == artemisSetPoint && std::isfinite(setPoint)) out.value = setPoint;
    return true;
}

ArtemisImageCardsRecord imageCards(const DeviceState& device, const std::string& name,
                                   double setPoint, double exposureSeconds) {
    ArtemisImageCardsRecord cards;
    std::memset(&cards, 0, sizeof cards);
    std::strncpy(cards.device, name.c_str(), sizeof cards.device - 1);
    cards.exposureSeconds = exposureSeconds;
    if (const NumberVector* t = device.numberVector("CCD_TEMPERATURE")) {
        const auto v = t->elements.find("CCD_TEMPERATURE_VALUE");
        if (v != t->elements.end()) {
            cards.hasTemperature = 1;
            cards.temperature = v->second.value;
        }
    }
    if (std::isfinite(setPoint)) {
        cards.hasSetPoint = 1;
        cards.setPoint = setPoint;
    }
    // The flag follows the vector, not the element: a CCD_GAIN without GAIN gives hasGain 1 and a
    // gain of 0.
    if (device.numberVector("CCD_GAIN")) {
        cards.hasGain = 1;
        cards.gain = device.number("CCD_GAIN", "GAIN", 0);
    }
    if (device.numberVector("CCD_OFFSET")) {
        cards.hasOffset = 1;
        cards.offset = device.number("CCD_OFFSET", "OFFSET", 0);
    }
    cards.xBinning = static_cast<int>(device.number("CCD_BINNING", "HOR_BIN", 1));
    cards.yBinning = static_cast<int>(device.number("CCD_BINNING", "VER_BIN", 1));
    cards.hasBinning = device.numberVector("CCD_BINNING") != nullptr;
    const double x = device.number("CCD_INFO", "CCD_PIXEL_SIZE_X", 0);
    const double y = device.number("CCD_INFO", "CCD_PIXEL_SIZE_Y", 0);
    // A missing size reads as 0, so both must be positive. Binning is read earlier because it
    // scales them: 4.5 microns at binning 2 gives 9.
    if (x > 0 && y > 0) {
        cards.hasPixelSize = 1;
        cards.pixelWidth = x * cards.xBinning;
        cards.pixelHeight = y * cards.yBinning;
    }
    return cards;
}
