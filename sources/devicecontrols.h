#pragma once
// A device's adjustable controls as plain data, so one generic widget can
// show the controls of any capture device.
#include <cstdint>
#include <string>
#include <vector>

namespace nj::sources {

enum class ControlType { integer, boolean, menu, integerMenu, button };

struct ControlMenuItem {
    std::int64_t value = 0;
    std::string label;  // for integer menus the number as text
};

struct DeviceControl {
    std::uint32_t id = 0;
    std::string name;
    ControlType type = ControlType::integer;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t step = 1;
    std::int64_t defaultValue = 0;
    std::int64_t value = 0;
    std::vector<ControlMenuItem> menuItems;  // menu types only
    bool readOnly = false;
    bool inactive = false;  // depends on another control (e.g. manual exposure)
};

// The value a control can really take: within range and on a step.
std::int64_t clampControlValue(const DeviceControl& control, std::int64_t value);

}  // namespace nj::sources
