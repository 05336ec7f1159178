/*
 * Shows a device's controls in a dialog and sends changes to the device while it is open. Live
 * edits, the final values on OK and the restoring on Cancel all go through one function, which
 * queries the device, clamps, sets and queries again.
 */
#include "sources/controlsdialog.h"

#include <algorithm>

#include "sources/v4l2dialogs.h"

namespace nj::sources {

std::vector<DeviceControl> applyDeviceControl(host::Prompts& prompts,
                                              const DeviceControlAccess& device, std::uint32_t id,
                                              std::int64_t value) {
    std::vector<DeviceControl> controls = device.query();
    const auto control = std::find_if(controls.begin(), controls.end(),
                                      [&](const DeviceControl& c) { return c.id == id; });
    // An unknown id or a read-only control changes nothing and shows no message.
    if (control == controls.end() || control->readOnly) return controls;
    const std::int64_t wanted = clampControlValue(*control, value);
    // Compared after clamping: with a maximum of 255 already set and a step of 1, asking for 300
    // sends nothing.
    if (wanted == control->value) return controls;
    if (!device.set(id, wanted)) {
        prompts.message("The camera did not take the value " + std::to_string(wanted) + " for \"" +
                        control->name + "\"");
    }
    // One control can switch others on or off (auto exposure and exposure).
    return device.query();
}

bool runControlsDialog(host::Prompts& prompts, const std::string& deviceName,
                       const DeviceControlAccess& device, std::string_view caption) {
    V4l2SourceDialog dialog;
    dialog.title = caption;
    dialog.deviceName = deviceName;
    dialog.controls = device.query();
    if (dialog.controls.empty()) return false;
    const std::vector<DeviceControl> before = dialog.controls;
    dialog.applyControl = [&prompts, &device](std::uint32_t id, std::int64_t value) {
        return applyDeviceControl(prompts, device, id, value);
    };
    if (!prompts.runDialog(dialog)) {
        // Cancel takes back what was changed while the dialog was open.
        for (const DeviceControl& old : before)
            if (!old.readOnly && !old.inactive)
                applyDeviceControl(prompts, device, old.id, old.value);
        return true;
    }
    // Values already applied live equal the device's and are skipped, so only pending edits are
    // sent.
    for (const DeviceControl& edited : dialog.controls)
        applyDeviceControl(prompts, device, edited.id, edited.value);
    return true;
}

}  // namespace nj::sources
