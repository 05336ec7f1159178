/*
 * Keeps a local copy of what an INDI device reports and answers questions from it. takeProperty
 * files each incoming property under its name as numbers, switches or texts, and derives the
 * sensor size, connection state and interface bits from three of them. number and numberVector
 * look values up in that copy, and frame computes the image size with them.
 */
#include "sources/artemis-indi/devicestate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// A missing vector and a missing element both give the fallback, so a caller who must tell them
// apart uses numberVector.
double DeviceState::number(const std::string& vector, const std::string& element,
                           double otherwise) const {
    const NumberVector* found = numberVector(vector);
    if (!found) return otherwise;
    const auto at = found->elements.find(element);
    return at == found->elements.end() ? otherwise : at->second.value;
}

const NumberVector* DeviceState::numberVector(const std::string& vector) const {
    const auto at = numbers.find(vector);
    return at == numbers.end() ? nullptr : &at->second;
}

// Without a CCD_FRAME the whole sensor is taken. Binning is held to at least 1, which rules out a
// division by zero, and fractions are cut off: 1391 pixels at binning 2 give 695.
FrameGeometry DeviceState::frame() const {
    const double width = number("CCD_FRAME", "WIDTH", sensorWidth);
    const double height = number("CCD_FRAME", "HEIGHT", sensorHeight);
    const double xbin = std::max(1.0, number("CCD_BINNING", "HOR_BIN", 1));
    const double ybin = std::max(1.0, number("CCD_BINNING", "VER_BIN", 1));
    return {static_cast<int>(width / xbin), static_cast<int>(height / ybin)};
}

// Elements are overwritten one by one, so one that an update leaves out keeps its last value.
// Properties of other kinds are ignored.
void takeProperty(DeviceState& device, INDI::Property property) {
    const std::string name = property.getName();
    if (auto* numbers = property.getNumber()) {
        NumberVector& kept = device.numbers[name];
        kept.permission = numbers->getPermission();
        kept.state = numbers->getState();
        // A std::string must not be built from a null pointer, so a missing label becomes an empty
        // text.
        kept.label = numbers->getLabel() ? numbers->getLabel() : "";
        for (auto& n : *numbers)
            kept.elements[n.getName()] = {n.getValue(), n.getMin(), n.getMax(), n.getStep()};
        // Must follow the loop above, as number() reads the elements just stored.
        if (name == "CCD_INFO") {
            device.sensorWidth = static_cast<int>(device.number(name, "CCD_MAX_X", 0));
            device.sensorHeight = static_cast<int>(device.number(name, "CCD_MAX_Y", 0));
        }
    } else if (auto* switches = property.getSwitch()) {
        SwitchVector& kept = device.switches[name];
        kept.rule = switches->getRule();
        kept.permission = switches->getPermission();
        kept.state = switches->getState();
        kept.label = switches->getLabel() ? switches->getLabel() : "";
        for (auto& s : *switches) {
            kept.elements[s.getName()] = s.getState() == ISS_ON;
            kept.labels[s.getName()] = s.getLabel() ? s.getLabel() : "";
        }
        if (name == "CONNECTION") {
            device.connectionSeen = true;
            // Counts every report, even one that leaves connected as it was.
            ++device.connectionUpdates;
            const ISwitch* on = switches->findOnSwitch();
            device.connected =
                on && std::strcmp(on->name, "CONNECT") == 0 && property.getState() != IPS_ALERT;
        }
    } else if (auto* texts = property.getText()) {
        auto& kept = device.texts[name];
        for (auto& t : *texts) kept[t.getName()] = t.getText() ? t.getText() : "";
        if (name == "DRIVER_INFO") {
            const auto at = kept.find("DRIVER_INTERFACE");
            // atoi gives 0 for text that does not start with a number.
            if (at != kept.end())
                device.interfaces = static_cast<unsigned>(std::atoi(at->second.c_str()));
        }
    }
}
