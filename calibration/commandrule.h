#pragma once

namespace nj::calibration {

// What a menu item shows: whether it can be chosen and whether it is ticked.
struct CommandRule {
    bool enabled = true;
    bool checked = false;
};

}  // namespace nj::calibration
