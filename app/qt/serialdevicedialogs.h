#pragma once
// The device behind a COM number, under the COM buttons of a port dialog:
// "COM3: /dev/serial/by-id/..." and the button "Serial devices..." that
// changes it.
#include <functional>

#include "host/prompts.h"
#include "ports/serialdevicesdialog.h"

class QButtonGroup;
class QWidget;

namespace nj::qt {

class DialogRegistry;

// The row shows the device of comNumber() and follows the buttons of group;
// it is hidden while comNumber() is 0 (no COM port chosen). Null when the
// record offers no device choice.
QWidget* serialDeviceRow(QWidget* parent, const ports::SerialDeviceChoice& choice,
                         host::Prompts& prompts, std::function<int()> comNumber,
                         QButtonGroup* group);

void registerSerialDeviceDialogs(DialogRegistry& registry);

}  // namespace nj::qt
