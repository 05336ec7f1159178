#pragma once
// "Video Source" over any device whose settings are controls: each change
// goes to the device at once, Cancel takes the changes back.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/prompts.h"
#include "sources/devicecontrols.h"

namespace nj::sources {

struct DeviceControlAccess {
    std::function<std::vector<DeviceControl>()> query;
    std::function<bool(std::uint32_t id, std::int64_t value)> set;  // false: refused
};

// Sets one control (clamped to what it can take); a refusal is shown. The
// controls as the device has them afterwards (one can switch others).
std::vector<DeviceControl> applyDeviceControl(host::Prompts& prompts,
                                              const DeviceControlAccess& device, std::uint32_t id,
                                              std::int64_t value);
// False when the device has no controls.
bool runControlsDialog(host::Prompts& prompts, const std::string& deviceName,
                       const DeviceControlAccess& device,
                       std::string_view caption = "Video Source");

}  // namespace nj::sources
