#pragma once
// What an INDI device has told a client about itself: its numbers,
// switches and texts as last reported, and what follows from them for a
// camera (connected, sensor and frame size).
#include <libindi/indiproperty.h>

#include <map>
#include <string>

struct NumberElement {
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
};

struct NumberVector {
    std::map<std::string, NumberElement> elements;
    IPerm permission = IP_RO;
    IPState state = IPS_IDLE;
    std::string label;
};

struct SwitchVector {
    std::map<std::string, bool> elements;
    std::map<std::string, std::string> labels;
    ISRule rule = ISR_1OFMANY;
    IPerm permission = IP_RO;
    IPState state = IPS_IDLE;
    std::string label;
};

// The size the next image has: the frame over the binning.
struct FrameGeometry {
    int width = 0;
    int height = 0;
};

struct DeviceState {
    bool connectionSeen = false;
    bool connected = false;
    int connectionUpdates = 0;  // CONNECTION reports so far
    unsigned interfaces = 0;    // DRIVER_INTERFACE bits; 0 until DRIVER_INFO came
    int sensorWidth = 0;
    int sensorHeight = 0;
    std::map<std::string, NumberVector> numbers;
    std::map<std::string, SwitchVector> switches;
    std::map<std::string, std::map<std::string, std::string>> texts;

    // The element's value, or `otherwise` when the device has none.
    double number(const std::string& vector, const std::string& element, double otherwise) const;
    const NumberVector* numberVector(const std::string& vector) const;
    FrameGeometry frame() const;
};

// Takes the property's current values into the device's record.
void takeProperty(DeviceState& device, INDI::Property property);
