#pragma once
// The camera's controls and image cards as the cooled-camera entry points
// give them, read from what an INDI CCD reports.
#include <string>

#include "sources/artemis-indi/artemisapi.h"
#include "sources/artemis-indi/devicestate.h"

// Where a control lives on an INDI CCD.
struct ControlPlace {
    const char* vector;
    const char* element;
    const char* name;
    bool onOff;
    bool readOnly;
};

// Null for a number that is not a control.
const ControlPlace* controlPlace(int id);

// False when the device does not have the control. setPoint is the last
// set-point asked for (the device reports only the temperature now), NaN
// when none was.
bool readControl(const DeviceState& device, int id, double setPoint, ArtemisControlRecord& out);

// The cards for an image that comes now.
ArtemisImageCardsRecord imageCards(const DeviceState& device, const std::string& name,
                                   double setPoint, double exposureSeconds);
